// SPDX-License-Identifier: GPL-3.0-or-later
// The window's half of the door's protocol: it writes requests and reads the helper's answers.
#include "door_protocol.h"

#include <algorithm>

namespace tovalin {

namespace {

using namespace door_wire;

// Takes fields from an answer's body in order; every take past its end fails, and sticks.
struct Taker {
    std::span<const std::uint8_t> in;
    // Once set, each later take returns empty and number() gives 0, so a decoder can run through
    // its fields and check once at the end.
    bool cut = false;
    std::span<const std::uint8_t> bytes(std::size_t count)
    {
        if (cut || count > in.size()) {
            cut = true;
            return {};
        }
        const auto taken = in.first(count);
        in = in.subspan(count);
        return taken;
    }
    std::uint32_t number(std::size_t width) { return Little(bytes(width)); }
    // Reads a length of `width` bytes, then that many characters. A length above `most` marks the
    // answer as cut before any text is taken.
    std::string text(std::size_t width, std::size_t most)
    {
        const std::size_t length = number(width);
        if (length > most) {
            cut = true;
            return {};
        }
        const auto taken = bytes(length);
        return {taken.begin(), taken.end()};
    }
};

} // namespace

// The array starts zeroed and only the fields of the request's kind are put in the argument and
// tail, because the decoder refuses a non-zero byte where a kind has no use for it.
std::array<std::uint8_t, DoorRequest::kSize> DoorRequest::encode() const
{
    std::array<std::uint8_t, kSize> bytes{};
    bytes[0] = kMagic0;
    bytes[1] = kMagic1;
    bytes[2] = static_cast<std::uint8_t>(kind);
    bytes[3] = kind == DoorRequestKind::Open        ? static_cast<std::uint8_t>(doorKind)
               : kind == DoorRequestKind::SgIo      ? static_cast<std::uint8_t>(cdb.size())
               : kind == DoorRequestKind::NvmeAdmin ? static_cast<std::uint8_t>(nvmeKind)
                                                    : 0;
    // The drive number travels as 16 bits: an Open with -1 carries 65535, which the decoder
    // refuses as above 4095.
    PutLittle(&bytes[4], sequence, 2);
    PutLittle(&bytes[6], static_cast<std::uint16_t>(driveNumber), 2);
    PutLittle(&bytes[8], handle, 4);
    PutLittle(&bytes[12], dataLength, 4);
    if (kind == DoorRequestKind::SgIo) {
        // The cap keeps the copy inside the 16-byte tail. A 10-byte CDB fills bytes 16 to 25 and
        // leaves 26 to 31 zero, as the decoder demands.
        std::copy_n(cdb.begin(), std::min(cdb.size(), kTail), bytes.begin() + kSize - kTail);
    } else if (kind == DoorRequestKind::NvmeAdmin) {
        bytes[kSize - kTail] = selfTestCode;
    }
    return bytes;
}

// The length sits right after the 32 echoed request bytes, in bytes 32 to 35.
std::uint32_t DoorAnswerBodySize(std::span<const std::uint8_t, kDoorAnswerHeaderSize> header)
{
    return Little(header.subspan(DoorRequest::kSize, 4));
}

// The fields present depend on the request's kind and data length, so `request` must be the one
// this body answers. The echoed sequence number is in the header and is not compared here.
std::optional<DoorAnswer> DecodeDoorAnswer(const DoorRequest& request,
                                           std::span<const std::uint8_t> body, std::string& problem)
{
    Taker take{body};
    DoorAnswer answer;
    const std::uint32_t ok = take.number(1);
    answer.status.systemText = take.text(2, kMaxText);
    answer.status.ok = ok == 1;
    if (answer.status.ok) {
        switch (request.kind) {
        case DoorRequestKind::Open:
            answer.name = take.text(1, 255);
            answer.handle = take.number(4);
            break;
        case DoorRequestKind::SgIo: {
            answer.sg.status = static_cast<std::uint8_t>(take.number(1));
            answer.sg.hostStatus = static_cast<std::uint16_t>(take.number(2));
            answer.sg.driverStatus = static_cast<std::uint16_t>(take.number(2));
            // The residual is signed but travels as 32 plain bits; the cast brings the sign back,
            // so FFFFFFFFh becomes -1.
            answer.sg.residual = static_cast<std::int32_t>(take.number(4));
            const std::size_t senseLength = take.number(1);
            take.cut = take.cut || senseLength > kMaxSense;
            const auto sense = take.bytes(senseLength);
            answer.sense.assign(sense.begin(), sense.end());
            answer.sg.senseLength = answer.sense.size();
            // The data-in buffer follows the sense data in the same form as an admin command's
            // data, so both kinds share the next case.
            [[fallthrough]];
        }
        case DoorRequestKind::NvmeAdmin: {
            const auto data = take.bytes(request.dataLength);
            answer.data.assign(data.begin(), data.end());
            break;
        }
        case DoorRequestKind::DiskBytes: {
            // The low half is read in its own statement because the order of two takes within one
            // expression is not fixed.
            const std::uint64_t low = take.number(4);
            answer.bytes = static_cast<std::int64_t>(low | std::uint64_t{take.number(4)} << 32);
            break;
        }
        case DoorRequestKind::Close:
            break;
        }
    }
    // The body must be used up exactly: missing bytes, leftover bytes or an outcome other than 0
    // or 1 refuse the whole answer. A failed outcome followed by extra fields is refused as well.
    if (take.cut || !take.in.empty() || ok > 1) {
        problem = "the helper's answer is malformed";
        return std::nullopt;
    }
    answer.sg.sent = answer.status;
    return answer;
}

} // namespace tovalin
