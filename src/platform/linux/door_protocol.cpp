// SPDX-License-Identifier: GPL-3.0-or-later
// The helper's half of the door's protocol: it reads requests and writes answers.
#include "door_protocol.h"

#include <algorithm>

namespace tovalin {

namespace {

using namespace door_wire;

constexpr std::size_t kSmallestCdb = 6; // the shortest CDB a SCSI command has

// Appends little-endian fields and byte strings to an answer.
struct Appender {
    std::vector<std::uint8_t>& out;
    void number(std::uint64_t value, std::size_t width)
    {
        // The vector grows first and its address is taken afterwards, since growing may move it.
        // The value then fills the last `width` bytes: 4096 in 4 bytes is 00 10 00 00.
        out.resize(out.size() + width);
        PutLittle(out.data() + out.size() - width, value, width);
    }
    void bytes(std::span<const std::uint8_t> data)
    {
        out.insert(out.end(), data.begin(), data.end());
    }
    // The length is written without a check that it fits, so callers cut the text first: 1024
    // characters for a 2-byte length, 255 for a 1-byte one.
    void text(const std::string& text, std::size_t width)
    {
        number(text.size(), width);
        bytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    }
};

// True for an empty span as well, which lets a CDB that fills all 16 tail bytes pass.
bool Zero(std::span<const std::uint8_t> bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// What is wrong with the fields of a request of its kind; empty when nothing is.
std::string FieldProblem(const DoorRequest& r, std::uint8_t argument,
                         std::span<const std::uint8_t> tail)
{
    const bool drive = r.driveNumber != 0;
    const bool length = r.dataLength != 0;
    switch (r.kind) {
    case DoorRequestKind::Open:
        // The argument must be a DoorKind value, 1 to 3. The drive number is not tested for zero
        // here or in a size request, because 0 is a real drive.
        return argument < 1 || argument > 3             ? "no such door kind"
               : r.handle != 0 || length || !Zero(tail) ? "an open names a drive only"
                                                        : "";
    case DoorRequestKind::DiskBytes:
        return argument != 0 || r.handle != 0 || length || !Zero(tail)
                   ? "a size request names a drive only"
                   : "";
    case DoorRequestKind::Close:
        return argument != 0 || drive || length || !Zero(tail) ? "a close names a handle only" : "";
    case DoorRequestKind::SgIo:
        // The length test must come first: `tail.subspan(argument)` is only valid up to 16. A
        // 6-byte CDB then needs the ten bytes after it to be zero.
        return argument < kSmallestCdb || argument > kTail ? "no such CDB length"
               : drive || r.dataLength > DoorRequest::kMaxDataIn || !Zero(tail.subspan(argument))
                   ? "a SCSI command names a handle, its CDB and its data length only"
                   : "";
    case DoorRequestKind::NvmeAdmin:
        // Only the first tail byte may be non-zero, and only for a DeviceSelfTest, so a code
        // cannot ride along with a command that takes none.
        return argument < 1 || argument > 5 ? "no such admin command"
               : drive || r.dataLength > DoorRequest::kMaxDataIn || !Zero(tail.subspan(1)) ||
                       (tail[0] != 0 && r.nvmeKind != NvmeAdminKind::DeviceSelfTest)
                   ? "an admin command names a handle, the command and its data length only"
                   : "";
    }
    // decode refuses kinds outside 1 to 5 before calling, and each of those returns above.
    return "no such request";
}

} // namespace

// Checks run from the marks to the kind, the fields and the drive range, and the first failure is
// the one reported. `problem` ends up empty on success.
std::optional<DoorRequest> DoorRequest::decode(std::span<const std::uint8_t, kSize> bytes,
                                               std::string& problem)
{
    if (bytes[0] != kMagic0 || bytes[1] != kMagic1) {
        problem = "not a request of Tovalin's";
        return std::nullopt;
    }
    // Tested before the cast below, so `kind` holds one of the named values when the later
    // branches rely on it.
    if (bytes[2] < 1 || bytes[2] > 5) {
        problem = "no such request";
        return std::nullopt;
    }
    DoorRequest request;
    request.kind = static_cast<DoorRequestKind>(bytes[2]);
    const std::uint8_t argument = bytes[3];
    request.sequence = static_cast<std::uint16_t>(Little(bytes.subspan(4, 2)));
    request.driveNumber = static_cast<int>(Little(bytes.subspan(6, 2)));
    request.handle = Little(bytes.subspan(8, 4));
    request.dataLength = Little(bytes.subspan(12, 4));
    const auto tail = bytes.subspan(kSize - kTail);
    // Arguments are converted before they are checked. That is harmless as the enums have a fixed
    // byte type, and FieldProblem refuses unknown values before the request is returned.
    if (request.kind == DoorRequestKind::Open) {
        request.doorKind = static_cast<DoorKind>(argument);
    } else if (request.kind == DoorRequestKind::SgIo) {
        // The argument can be as large as 255 while the tail has 16 bytes, so the copy is capped.
        // A length of 200 copies 16 bytes here and is refused by FieldProblem.
        request.cdb.assign(tail.begin(), tail.begin() + std::min<std::size_t>(argument, kTail));
    } else if (request.kind == DoorRequestKind::NvmeAdmin) {
        request.nvmeKind = static_cast<NvmeAdminKind>(argument);
        request.selfTestCode = tail[0];
    }
    // Gets the raw argument and tail because the request no longer shows a capped length or stray
    // bytes after the CDB.
    problem = FieldProblem(request, argument, tail);
    // Kinds without a drive number have passed with 0, which is in range, so this matters for Open
    // and DiskBytes: 4095 passes, 4096 does not.
    if (problem.empty() && !inRange(request.driveNumber)) {
        problem = "the drive number is out of range";
    }
    if (!problem.empty()) {
        return std::nullopt;
    }
    return request;
}

// Field order and widths must match DecodeDoorAnswer step by step, since the answer carries no
// field marks. A failed outcome ends after its text, whatever the kind.
std::vector<std::uint8_t>
EncodeDoorAnswer(const std::array<std::uint8_t, DoorRequest::kSize>& asked,
                 const DoorRequest& request, const DoorAnswer& answer)
{
    std::vector<std::uint8_t> out(asked.begin(), asked.end());
    Appender append{out};
    append.number(0, 4); // the body's length, filled in below
    append.number(answer.status.ok ? 1 : 0, 1);
    append.text(answer.status.systemText.substr(0, kMaxText), 2);
    if (answer.status.ok) {
        switch (request.kind) {
        case DoorRequestKind::Open:
            append.text(answer.name.substr(0, 255), 1);
            append.number(answer.handle, 4);
            break;
        case DoorRequestKind::SgIo:
            append.number(answer.sg.status, 1);
            append.number(answer.sg.hostStatus, 2);
            append.number(answer.sg.driverStatus, 2);
            append.number(static_cast<std::uint32_t>(answer.sg.residual), 4);
            // The length and the bytes are capped by the same minimum of 252; if they differed,
            // the reader would take sense bytes for data.
            append.number(std::min(answer.sense.size(), kMaxSense), 1);
            append.bytes(std::span(answer.sense).first(std::min(answer.sense.size(), kMaxSense)));
            [[fallthrough]];
        case DoorRequestKind::NvmeAdmin: {
            // Works on a copy because `answer` is const. Short data is padded with zeros and long
            // data is cut.
            std::vector<std::uint8_t> data = answer.data;
            data.resize(request.dataLength); // always the length asked, so the reader knows it
            append.bytes(data);
            break;
        }
        case DoorRequestKind::DiskBytes:
            // Eight little-endian bytes, which the reader takes as two 4-byte halves, low half
            // first.
            append.number(static_cast<std::uint64_t>(answer.bytes), 8);
            break;
        case DoorRequestKind::Close:
            break;
        }
    }
    // The length is known only now, and leaves out the 36 header bytes. A DiskBytes success with
    // no text has 1 + 2 + 8 = 11 body bytes: 47 in all, less 36.
    PutLittle(&out[DoorRequest::kSize], out.size() - kDoorAnswerHeaderSize, 4);
    return out;
}

} // namespace tovalin
