// SPDX-License-Identifier: GPL-3.0-or-later
// What crosses between the window and tovalin-helper: the first 32 bytes of an input as a
// request, which the helper decodes and judges as root, the rest as the body of an answer,
// which the window decodes. A request that decodes encodes back to the same bytes and is judged
// in both modes for every kind of device without a crash; a CDB the helper lets through as an
// ATA command is exactly the one built from its registers; an answer that decodes holds what
// its request asked for and no more.

#include "door_permits.h"
#include "fuzz_check.h"
#include "platform/linux/door_protocol.h"
#include "platform/linux/sat_cdb.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>

using namespace tovalin;
using tovalin::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < DoorRequest::kSize) {
        return 0;
    }
    std::string problem;
    const std::span<const std::uint8_t, DoorRequest::kSize> asked(data, DoorRequest::kSize);
    const auto request = DoorRequest::decode(asked, problem);
    if (!request) {
        Require(!problem.empty(), "a refused request says why");
        return 0;
    }
    const auto again = request->encode();
    Require(std::equal(again.begin(), again.end(), data), "a request encodes back to itself");
    Require(DoorRequest::inRange(request->driveNumber), "a drive number in range");
    Require(request->dataLength <= DoorRequest::kMaxDataIn, "a data length the helper can hold");
    for (const auto opened : {std::optional<DoorKind>(), std::optional(DoorKind::Ata),
                              std::optional(DoorKind::Nvme), std::optional(DoorKind::Scsi)}) {
        for (const HelperMode mode : {HelperMode::Read, HelperMode::SelfTest}) {
            const std::string refused = DoorRefusal(*request, opened, mode);
            if (refused.empty() && request->kind == DoorRequestKind::SgIo &&
                opened == DoorKind::Ata) {
                const auto sat = ParseAtaPassThrough16(request->cdb);
                Require(sat.has_value(), "only an ATA PASS-THROUGH reaches an ATA drive");
                const SatCdb built = BuildAtaPassThrough16(sat->registers, sat->dataIn);
                Require(std::equal(built.begin(), built.end(), request->cdb.begin(),
                                   request->cdb.end()),
                        "the CDB sent is the one built from its registers");
            }
        }
    }

    problem.clear();
    const auto answer = DecodeDoorAnswer(
        *request, std::span(data + DoorRequest::kSize, size - DoorRequest::kSize), problem);
    if (!answer) {
        Require(!problem.empty(), "a refused answer says why");
        return 0;
    }
    if (answer->status.ok &&
        (request->kind == DoorRequestKind::SgIo || request->kind == DoorRequestKind::NvmeAdmin)) {
        Require(answer->data.size() == request->dataLength, "the data asked for, no more");
    }
    Require(answer->sense.size() <= 252, "sense data within its buffer");
    std::array<std::uint8_t, DoorRequest::kSize> bytes{};
    std::copy_n(data, bytes.size(), bytes.begin());
    const auto encoded = EncodeDoorAnswer(bytes, *request, *answer);
    Require(encoded.size() == size + 4 && std::equal(encoded.begin() + kDoorAnswerHeaderSize,
                                                     encoded.end(), data + DoorRequest::kSize),
            "an answer encodes back to the same bytes");
    return 0;
}
