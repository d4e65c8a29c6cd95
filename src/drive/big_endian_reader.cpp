// SPDX-License-Identifier: GPL-3.0-or-later
#include "big_endian_reader.h"

#include <stdexcept>
#include <string>

namespace tovalin {

// Decodes big-endian fields from a borrowed buffer. The fixed-width reads above one byte go
// through unsignedNumber, and each read passes check before it touches the bytes.
void BigEndianReader::check(std::size_t offset, std::size_t count) const
{
    // Subtracting only after the offset is known to fit avoids the wrap that offset + count could
    // suffer with huge arguments. A zero-length range at the very end passes.
    if (offset > m_bytes.size() || count > m_bytes.size() - offset) {
        throw std::out_of_range("read of " + std::to_string(count) + " bytes at offset " +
                                std::to_string(offset) + " passes the end of a " +
                                std::to_string(m_bytes.size()) + "-byte buffer");
    }
}

std::uint8_t BigEndianReader::u8(std::size_t offset) const
{
    check(offset, 1);
    return m_bytes[offset];
}

std::uint16_t BigEndianReader::u16(std::size_t offset) const
{
    return static_cast<std::uint16_t>(unsignedNumber(offset, 2));
}

std::uint32_t BigEndianReader::u32(std::size_t offset) const
{
    return static_cast<std::uint32_t>(unsignedNumber(offset, 4));
}

std::uint64_t BigEndianReader::u64(std::size_t offset) const
{
    return unsignedNumber(offset, 8);
}

std::uint64_t BigEndianReader::unsignedNumber(std::size_t offset, std::size_t width) const
{
    if (width == 0 || width > 8) {
        throw std::invalid_argument("a big-endian number is 1 to 8 bytes wide");
    }
    check(offset, width);
    std::uint64_t value = 0;
    // The first byte ends up most significant: 12h 34h gives 12h, then 1234h.
    for (std::size_t i = 0; i < width; ++i) {
        value = (value << 8) | m_bytes[offset + i];
    }
    return value;
}

std::span<const std::uint8_t> BigEndianReader::bytes(std::size_t offset, std::size_t count) const
{
    // The result is a view into the buffer, not a copy, and must not outlive it.
    check(offset, count);
    return m_bytes.subspan(offset, count);
}

} // namespace tovalin
