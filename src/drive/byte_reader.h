// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tovalin {

// Reads little-endian fields at fixed offsets of a byte buffer. Every read is checked
// against the end of the buffer and throws std::out_of_range instead of reading past it,
// so a short or truncated sector can never be decoded from stray memory.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    std::size_t size() const { return m_bytes.size(); }
    std::uint8_t u8(std::size_t offset) const;
    std::uint16_t u16(std::size_t offset) const;
    std::uint32_t u32(std::size_t offset) const;
    // An unsigned little-endian number of 1 to 8 bytes.
    std::uint64_t unsignedNumber(std::size_t offset, std::size_t width) const;
    std::span<const std::uint8_t> bytes(std::size_t offset, std::size_t count) const;

private:
    void check(std::size_t offset, std::size_t count) const;

    std::span<const std::uint8_t> m_bytes;
};

} // namespace tovalin
