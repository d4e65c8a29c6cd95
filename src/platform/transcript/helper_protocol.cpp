// SPDX-License-Identifier: GPL-3.0-or-later
#include "helper_protocol.h"

#include <algorithm>

namespace tovalin {

namespace {

constexpr std::uint8_t kMagic0 = 'T';
constexpr std::uint8_t kMagic1 = 'V';

} // namespace

// A ReadDrive request for drive 300 with sequence 5 becomes 'T', 'V', 1, 0, 44, 1, 5, 0, since 300
// is 1 * 256 + 44. The drive number is not checked here; the senders test it with inRange first.
std::array<std::uint8_t, HelperRequest::kSize> HelperRequest::encode() const
{
    const auto n = static_cast<std::uint16_t>(driveNumber);
    return {
        kMagic0,
        kMagic1,
        static_cast<std::uint8_t>(kind),
        static_cast<std::uint8_t>(kind == HelperRequestKind::SelfTest ? static_cast<int>(test) : 0),
        static_cast<std::uint8_t>(n),
        static_cast<std::uint8_t>(n >> 8),
        static_cast<std::uint8_t>(sequence),
        static_cast<std::uint8_t>(sequence >> 8)};
}

std::optional<HelperRequest> HelperRequest::decode(std::span<const std::uint8_t, kSize> bytes,
                                                   std::string& problem)
{
    const bool selfTest = bytes[2] == static_cast<std::uint8_t>(HelperRequestKind::SelfTest);
    const auto test = SelfTestKindOf(bytes[3]);
    // The fourth byte is judged by the kind: a self-test needs a code that SelfTestKindOf knows,
    // and any other kind needs zero. A stray test code in a read request is thus refused, not
    // ignored.
    if (bytes[0] != kMagic0 || bytes[1] != kMagic1 || (selfTest ? !test : bytes[3] != 0)) {
        problem = "the request is not one of Tovalin's";
        return std::nullopt;
    }
    // Each kind is compared by name before the byte is cast to the enum below, so a new kind must
    // be added here too or decoding refuses it.
    if (bytes[2] != static_cast<std::uint8_t>(HelperRequestKind::ReadDrive) &&
        bytes[2] != static_cast<std::uint8_t>(HelperRequestKind::DiskSize) &&
        bytes[2] != static_cast<std::uint8_t>(HelperRequestKind::PowerMode) &&
        bytes[2] != static_cast<std::uint8_t>(HelperRequestKind::ReadLogs) && !selfTest) {
        problem = "the request asks for nothing the helper does";
        return std::nullopt;
    }
    // Bytes 44 and 1 give 44 + 256 = 300. Two bytes can hold up to 65535, so numbers from 4096 up
    // are possible on the wire and are refused by the range test.
    const int n = bytes[4] | bytes[5] << 8;
    if (!inRange(n)) {
        problem = "the drive number is out of range";
        return std::nullopt;
    }
    // A self-test without a known code was refused above, so the fallback to Short can only apply
    // to kinds that carry no test.
    return HelperRequest{static_cast<HelperRequestKind>(bytes[2]), n,
                         static_cast<std::uint16_t>(bytes[6] | bytes[7] << 8),
                         test.value_or(SelfTestKind::Short)};
}

std::array<std::uint8_t, kAnswerHeaderSize> AnswerHeader::encode() const
{
    std::array<std::uint8_t, kAnswerHeaderSize> bytes{};
    std::copy(request.begin(), request.end(), bytes.begin());
    // The length follows the eight echoed bytes, lowest byte first: a size of 300 is written as
    // 44, 1, 0, 0.
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[HelperRequest::kSize + i] = static_cast<std::uint8_t>(size >> (8 * i));
    }
    return bytes;
}

AnswerHeader AnswerHeader::decode(std::span<const std::uint8_t, kAnswerHeaderSize> bytes)
{
    AnswerHeader header;
    // The echoed request is copied without being judged; matching it to the request that was sent
    // is left to the caller.
    std::copy_n(bytes.begin(), HelperRequest::kSize, header.request.begin());
    for (std::size_t i = 0; i < 4; ++i) {
        // Widening to 32 unsigned bits before the shift matters for the fourth byte: shifted by 24
        // as an int, a value of 128 or more would reach the sign bit. The OR relies on size
        // starting at zero.
        header.size |= static_cast<std::uint32_t>(bytes[HelperRequest::kSize + i]) << (8 * i);
    }
    return header;
}

std::vector<std::uint8_t> EncodeAnswer(const std::array<std::uint8_t, HelperRequest::kSize>& asked,
                                       const Transcript& transcript)
{
    // The transcript is encoded first because the header needs its length. That length leaves out
    // the 12 header bytes put in front afterwards.
    std::vector<std::uint8_t> body = EncodeTranscript(transcript);
    const auto header = AnswerHeader{asked, static_cast<std::uint32_t>(body.size())}.encode();
    body.insert(body.begin(), header.begin(), header.end());
    return body;
}

} // namespace tovalin
