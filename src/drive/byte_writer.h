// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tovalin {

// Writes little-endian fields at fixed offsets of a byte buffer, checked like ByteReader.
class ByteWriter {
public:
    explicit ByteWriter(std::span<std::uint8_t> bytes) : m_bytes(bytes) {}

    void u8(std::size_t offset, std::uint8_t value);
    void u16(std::size_t offset, std::uint16_t value);
    void u32(std::size_t offset, std::uint32_t value);

private:
    void put(std::size_t offset, std::uint64_t value, std::size_t width);

    std::span<std::uint8_t> m_bytes;
};

} // namespace tovalin
