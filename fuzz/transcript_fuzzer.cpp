// SPDX-License-Identifier: GPL-3.0-or-later
// What crosses from the helper to the window: the first 8 bytes of an input as a request,
// the rest as an answer's transcript. A transcript that decodes encodes back to the same bytes,
// and replayed as a drive it gives a read or a failure within bounds, never a crash.

#include "drive/smart_reader.h"
#include "fuzz_check.h"
#include "platform/transcript/helper_protocol.h"
#include "platform/transcript/transcript_reader.h"
#include "platform/transcript/transcript_replay.h"

#include <cstdint>
#include <span>
#include <string>

using namespace tovalin;
using tovalin::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < HelperRequest::kSize) {
        return 0;
    }
    std::string problem;
    const auto request = HelperRequest::decode(
        std::span<const std::uint8_t, HelperRequest::kSize>(data, 8), problem);
    if (request) {
        const auto again = request->encode();
        Require(std::equal(again.begin(), again.end(), data), "a request encodes back to itself");
        Require(request->driveNumber >= 0 && request->driveNumber <= HelperRequest::kMaxDriveNumber,
                "a drive number in range");
    } else {
        Require(!problem.empty(), "a refused request says why");
    }

    const std::span<const std::uint8_t> body(data + 8, size - 8);
    problem.clear();
    const auto transcript = DecodeTranscript(body, problem);
    if (!transcript) {
        Require(!problem.empty(), "a refused transcript says why");
        return 0;
    }
    const auto bytes = EncodeTranscript(*transcript);
    Require(bytes.size() == body.size() && std::equal(bytes.begin(), bytes.end(), body.begin()),
            "a transcript encodes back to the same bytes");
    for (const DriveKind kind : {DriveKind::Ata, DriveKind::Nvme}) {
        TranscriptDriveIo drives(*transcript, kind);
        TSmartResult result;
        std::string errorText;
        ReadSmartResult(drives, 0, result, errorText);
        Require(result.AttributeCount >= 0 && result.AttributeCount <= 30, "at most 30 slots");
    }
    return 0;
}
