// SPDX-License-Identifier: GPL-3.0-or-later
#include "transcript_reader.h"

#include <stdexcept>

namespace tovalin {

namespace {

// Turns a transcript's bytes back into steps, and the raw byte fields of a step back into an ATA
// request or registers. DecodeTranscript walks the input once through a Reader, taking the fields
// in a fixed order with no tags between them, so that order has to agree with the one
// EncodeTranscript writes. A short input, a broken limit or an impossible value is thrown as
// Malformed from wherever it is found; DecodeTranscript catches it and hands its text out as
// `problem`.
struct Malformed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Borrows the bytes, so the caller's buffer must outlive it. `m_at` never passes the end, because
// need() runs before each advance.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    std::uint8_t u8() { return static_cast<std::uint8_t>(get(1)); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(get(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(get(4)); }
    std::uint64_t u64() { return get(8); }
    // Takes a four-byte length, then that many bytes. The limit is tested before anything is
    // allocated, so a length of 9 for a field limited to 7 throws even when 9 bytes do follow.
    std::vector<std::uint8_t> bytes(std::size_t limit, const char* what)
    {
        const std::uint32_t size = u32();
        if (size > limit) {
            throw Malformed(std::string(what) + " is longer than " + std::to_string(limit) +
                            " bytes");
        }
        need(size);
        std::vector<std::uint8_t> data(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_at),
                                       m_bytes.begin() + static_cast<std::ptrdiff_t>(m_at + size));
        m_at += size;
        return data;
    }
    bool atEnd() const { return m_at == m_bytes.size(); }

private:
    void need(std::size_t count)
    {
        // Subtracting cannot wrap, since `m_at` is at most the size; `m_at + count` could wrap
        // where size_t has 32 bits.
        if (count > m_bytes.size() - m_at) {
            throw Malformed("the transcript ends inside a step");
        }
    }
    std::uint64_t get(int width)
    {
        need(static_cast<std::size_t>(width));
        std::uint64_t v = 0;
        for (int i = 0; i < width; ++i) {
            // Lowest byte first on any host: 54 56 52 31 (hex) gives 0x31525654, the magic. The
            // cast comes before the shift because a promoted int cannot be shifted by the 56 bits
            // that u64() needs.
            v |= static_cast<std::uint64_t>(m_bytes[m_at + static_cast<std::size_t>(i)]) << (8 * i);
        }
        m_at += static_cast<std::size_t>(width);
        return v;
    }

    std::span<const std::uint8_t> m_bytes;
    std::size_t m_at = 0;
};

} // namespace

std::optional<AtaRequest> AtaRequestOf(const TranscriptStep& step)
{
    const std::vector<std::uint8_t>& in = step.input;
    // Seven task file bytes and one for the transfer; the device is not among them but in
    // `second`.
    if (step.kind != StepKind::AtaCommand || in.size() != 8) {
        return std::nullopt;
    }
    return AtaRequest{step.second,
                      {in[0], in[1], in[2], in[3], in[4], in[5], in[6]},
                      static_cast<AtaTransfer>(in[7])};
}

std::optional<AtaRegisters> AtaRegistersFrom(std::span<const std::uint8_t> bytes)
{
    // An empty span and one of the wrong length both give nothing, so a caller that must tell them
    // apart tests for empty first, as ReplayHandle::execute does.
    if (bytes.size() != TranscriptLimits::kMaxRegisters) {
        return std::nullopt;
    }
    return AtaRegisters{bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6]};
}

std::optional<Transcript> DecodeTranscript(std::span<const std::uint8_t> bytes,
                                           std::string& problem)
{
    try {
        if (bytes.size() > TranscriptLimits::kMaxBytes) {
            throw Malformed("the transcript is larger than " +
                            std::to_string(TranscriptLimits::kMaxBytes) + " bytes");
        }
        Reader in(bytes);
        if (in.u32() != kTranscriptMagic) {
            throw Malformed("this is not a transcript");
        }
        const std::uint32_t count = in.u32();
        if (count > TranscriptLimits::kMaxSteps) {
            throw Malformed("the transcript has more than " +
                            std::to_string(TranscriptLimits::kMaxSteps) + " steps");
        }
        Transcript transcript;
        for (std::uint32_t i = 0; i < count; ++i) {
            TranscriptStep step;
            const std::uint8_t kind = in.u8();
            // A range test is enough while the kinds run without gaps from 1 to 12. A kind added
            // after ScsiCommand has to become the upper bound here, or its steps are refused.
            if (kind < static_cast<std::uint8_t>(StepKind::Open) ||
                kind > static_cast<std::uint8_t>(StepKind::ScsiCommand)) {
                throw Malformed("step " + std::to_string(i) + " is of no known kind");
            }
            step.kind = static_cast<StepKind>(kind);
            step.first = static_cast<std::int32_t>(in.u32());
            step.second = static_cast<std::int32_t>(in.u32());
            step.code = in.u32();
            step.number = static_cast<std::int64_t>(in.u64());
            step.input = in.bytes(TranscriptLimits::kMaxInput, "a step's request");
            const std::uint8_t ok = in.u8();
            // Only 0 and 1 are accepted, so other values are not quietly read as a failure.
            if (ok > 1) {
                throw Malformed("step " + std::to_string(i) + " is neither done nor failed");
            }
            step.ok = ok == 1;
            const auto text = in.bytes(TranscriptLimits::kMaxText, "a step's error text");
            step.systemText.assign(text.begin(), text.end());
            step.output = in.bytes(TranscriptLimits::kMaxOutput, "a step's answer");
            step.registers = in.bytes(TranscriptLimits::kMaxRegisters, "a step's registers");
            transcript.steps.push_back(std::move(step));
        }
        if (!in.atEnd()) {
            throw Malformed("bytes follow the transcript's last step");
        }
        return transcript;
    } catch (const Malformed& e) {
        // Written on failure only; after a success `problem` keeps whatever the caller had in it.
        problem = e.what();
        return std::nullopt;
    }
}

} // namespace tovalin
