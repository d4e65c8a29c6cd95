// SPDX-License-Identifier: GPL-3.0-or-later
#include "door_protocol.h"

#include <algorithm>

namespace tovalin {

namespace {

constexpr std::uint8_t kMagic0 = 'T';
constexpr std::uint8_t kMagic1 = 'D';
constexpr std::size_t kTail = 16; // the CDB or the self-test code
constexpr std::size_t kMaxText = 1024;
constexpr std::size_t kMaxSense = 252;
constexpr std::size_t kSmallestCdb = 6;

std::uint32_t Little(std::span<const std::uint8_t> bytes)
{
    std::uint32_t value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;) {
        value = value << 8 | bytes[i];
    }
    return value;
}

void PutLittle(std::uint8_t* at, std::uint64_t value, std::size_t width)
{
    for (std::size_t i = 0; i < width; ++i) {
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// Appends little-endian fields and byte strings to an answer.
struct Appender {
    std::vector<std::uint8_t>& out;
    void number(std::uint64_t value, std::size_t width)
    {
        out.resize(out.size() + width);
        PutLittle(out.data() + out.size() - width, value, width);
    }
    void bytes(std::span<const std::uint8_t> data)
    {
        out.insert(out.end(), data.begin(), data.end());
    }
    void text(const std::string& text, std::size_t width)
    {
        number(text.size(), width);
        bytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    }
};

// Takes fields from an answer's body in order; every take past its end fails, and sticks.
struct Taker {
    std::span<const std::uint8_t> in;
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
        return argument < kSmallestCdb || argument > kTail ? "no such CDB length"
               : drive || r.dataLength > DoorRequest::kMaxDataIn || !Zero(tail.subspan(argument))
                   ? "a SCSI command names a handle, its CDB and its data length only"
                   : "";
    case DoorRequestKind::NvmeAdmin:
        return argument < 1 || argument > 5 ? "no such admin command"
               : drive || r.dataLength > DoorRequest::kMaxDataIn || !Zero(tail.subspan(1)) ||
                       (tail[0] != 0 && r.nvmeKind != NvmeAdminKind::DeviceSelfTest)
                   ? "an admin command names a handle, the command and its data length only"
                   : "";
    }
    return "no such request";
}

} // namespace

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
    PutLittle(&bytes[4], sequence, 2);
    PutLittle(&bytes[6], static_cast<std::uint16_t>(driveNumber), 2);
    PutLittle(&bytes[8], handle, 4);
    PutLittle(&bytes[12], dataLength, 4);
    if (kind == DoorRequestKind::SgIo) {
        std::copy_n(cdb.begin(), std::min(cdb.size(), kTail), bytes.begin() + kSize - kTail);
    } else if (kind == DoorRequestKind::NvmeAdmin) {
        bytes[kSize - kTail] = selfTestCode;
    }
    return bytes;
}

std::optional<DoorRequest> DoorRequest::decode(std::span<const std::uint8_t, kSize> bytes,
                                               std::string& problem)
{
    if (bytes[0] != kMagic0 || bytes[1] != kMagic1) {
        problem = "not a request of Tovalin's";
        return std::nullopt;
    }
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
    if (request.kind == DoorRequestKind::Open) {
        request.doorKind = static_cast<DoorKind>(argument);
    } else if (request.kind == DoorRequestKind::SgIo) {
        request.cdb.assign(tail.begin(), tail.begin() + std::min<std::size_t>(argument, kTail));
    } else if (request.kind == DoorRequestKind::NvmeAdmin) {
        request.nvmeKind = static_cast<NvmeAdminKind>(argument);
        request.selfTestCode = tail[0];
    }
    problem = FieldProblem(request, argument, tail);
    if (problem.empty() && !inRange(request.driveNumber)) {
        problem = "the drive number is out of range";
    }
    if (!problem.empty()) {
        return std::nullopt;
    }
    return request;
}

std::uint32_t DoorAnswerBodySize(std::span<const std::uint8_t, kDoorAnswerHeaderSize> header)
{
    return Little(header.subspan(DoorRequest::kSize, 4));
}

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
            append.number(std::min(answer.sense.size(), kMaxSense), 1);
            append.bytes(std::span(answer.sense).first(std::min(answer.sense.size(), kMaxSense)));
            [[fallthrough]];
        case DoorRequestKind::NvmeAdmin: {
            std::vector<std::uint8_t> data = answer.data;
            data.resize(request.dataLength); // always the length asked, so the reader knows it
            append.bytes(data);
            break;
        }
        case DoorRequestKind::DiskBytes:
            append.number(static_cast<std::uint64_t>(answer.bytes), 8);
            break;
        case DoorRequestKind::Close:
            break;
        }
    }
    PutLittle(&out[DoorRequest::kSize], out.size() - kDoorAnswerHeaderSize, 4);
    return out;
}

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
            answer.sg.residual = static_cast<std::int32_t>(take.number(4));
            const std::size_t senseLength = take.number(1);
            take.cut = take.cut || senseLength > kMaxSense;
            const auto sense = take.bytes(senseLength);
            answer.sense.assign(sense.begin(), sense.end());
            answer.sg.senseLength = answer.sense.size();
            [[fallthrough]];
        }
        case DoorRequestKind::NvmeAdmin: {
            const auto data = take.bytes(request.dataLength);
            answer.data.assign(data.begin(), data.end());
            break;
        }
        case DoorRequestKind::DiskBytes: {
            const std::uint64_t low = take.number(4);
            answer.bytes = static_cast<std::int64_t>(low | std::uint64_t{take.number(4)} << 32);
            break;
        }
        case DoorRequestKind::Close:
            break;
        }
    }
    if (take.cut || !take.in.empty() || ok > 1) {
        problem = "the helper's answer is malformed";
        return std::nullopt;
    }
    answer.sg.sent = answer.status;
    return answer;
}

} // namespace tovalin
