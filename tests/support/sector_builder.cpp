// SPDX-License-Identifier: GPL-3.0-or-later
#include "sector_builder.h"

namespace tovalin::testing {

// Fills a drive's IDENTIFY, attribute and threshold sectors field by field, numbers with their low
// byte first. Text setters go through text_() to PutAtaText, while put() writes one attribute at
// the same offset in both SMART tables. add() is put() at the position after the last one written,
// and every setter returns the builder so that calls chain.
void PutAtaText(Sector& identify, int firstWord, int words, std::string_view text)
{
    // Text beyond 2 * words characters is cut. With firstWord 10, "AB" puts 'A' in byte 21 and 'B'
    // in byte 20.
    for (int i = 0; i < 2 * words; ++i) {
        const char c = i < static_cast<int>(text.size()) ? text[i] : ' ';
        // The first character of each word sits in its high byte.
        identify[2 * firstWord + (i ^ 1)] = static_cast<std::uint8_t>(c);
    }
}

SectorBuilder& SectorBuilder::add(const AttributeSpec& attribute)
{
    return put(m_next, attribute);
}

SectorBuilder& SectorBuilder::put(int position, const AttributeSpec& a)
{
    const std::size_t at = kSmartTableOffset + kSmartEntrySize * position;
    // Bit 0 marks a pre-failure attribute; extraFlags can add bits but not clear it.
    const std::uint16_t flags = (a.preFailure ? 1 : 0) | a.extraFlags;
    m_attributes[at] = a.id;
    m_attributes[at + 1] = static_cast<std::uint8_t>(flags);
    m_attributes[at + 2] = static_cast<std::uint8_t>(flags >> 8);
    m_attributes[at + 3] = a.current;
    m_attributes[at + 4] = a.worst;
    for (std::size_t i = 0; i < kRawValueBytes; ++i) {
        m_attributes[at + 5 + i] = static_cast<std::uint8_t>(a.raw >> (8 * i));
    }
    m_thresholds[at] = a.id;
    m_thresholds[at + 1] = a.threshold;
    // Follows the position just written, not the highest: after put(5) add() fills 6, and after a
    // later put(0) it fills 1.
    m_next = position + 1;
    return *this;
}

SectorBuilder& SectorBuilder::serial(std::string_view text)
{
    return text_(10, 10, text);
}
SectorBuilder& SectorBuilder::firmware(std::string_view text)
{
    return text_(23, 4, text);
}

SectorBuilder& SectorBuilder::sectors(std::uint32_t count)
{
    // Bytes 120 to 123 are words 60 and 61, low word first: 0x12345678 is stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i) {
        m_identify[120 + i] = static_cast<std::uint8_t>(count >> (8 * i));
    }
    return *this;
}

SectorBuilder& SectorBuilder::word(int word, std::uint16_t value)
{
    m_identify[2 * word] = static_cast<std::uint8_t>(value);
    m_identify[2 * word + 1] = static_cast<std::uint8_t>(value >> 8);
    return *this;
}

SectorBuilder& SectorBuilder::text_(int firstWord, int words, std::string_view text)
{
    PutAtaText(m_identify, firstWord, words, text);
    return *this;
}

} // namespace tovalin::testing
