// SPDX-License-Identifier: GPL-3.0-or-later
#include "byte_writer.h"

#include <stdexcept>
#include <string>

namespace tovalin {

// Stores numbers in a borrowed buffer, low byte first; the public writers differ only in the width
// they hand to put. The range is checked before the first byte is stored, so a refused write
// changes nothing.
void ByteWriter::put(std::size_t offset, std::uint64_t value, std::size_t width)
{
    if (offset > m_bytes.size() || width > m_bytes.size() - offset) {
        throw std::out_of_range("write of " + std::to_string(width) + " bytes at offset " +
                                std::to_string(offset) + " passes the end of a " +
                                std::to_string(m_bytes.size()) + "-byte buffer");
    }
    // Writing 1234h with width 2 stores 34h, then 12h.
    for (std::size_t i = 0; i < width; ++i) {
        m_bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

void ByteWriter::u8(std::size_t offset, std::uint8_t value)
{
    put(offset, value, 1);
}
void ByteWriter::u16(std::size_t offset, std::uint16_t value)
{
    put(offset, value, 2);
}
void ByteWriter::u32(std::size_t offset, std::uint32_t value)
{
    put(offset, value, 4);
}

} // namespace tovalin
