// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Builds the three sectors of a drive byte by byte, for tests that need a drive with
// exactly the attributes they describe.

#include "drive/command_records.h"
#include "drive/sector_layout.h"

#include <cstdint>
#include <string_view>

namespace tovalin::testing {

struct AttributeSpec {
    std::uint8_t id = 0;
    bool preFailure = true;
    std::uint8_t current = 100;
    std::uint8_t worst = 100;
    std::uint8_t threshold = 0;
    std::uint64_t raw = 0;
    std::uint16_t extraFlags = 0; // further flag bits (0x08 error rate, 0x10 event count)
};

class SectorBuilder {
public:
    // Appends an attribute at the next position of both tables.
    SectorBuilder& add(const AttributeSpec& attribute);
    // Puts an entry at a given position, leaving the positions before it as they are.
    SectorBuilder& put(int position, const AttributeSpec& attribute);
    SectorBuilder& model(std::string_view text) { return text_(27, 20, text); }
    SectorBuilder& serial(std::string_view text);
    SectorBuilder& firmware(std::string_view text);
    SectorBuilder& sectors(std::uint32_t count);
    // IDENTIFY word `word` (e.g. 82 and 83 for the features supported, 85 and 87 for those
    // enabled).
    SectorBuilder& word(int word, std::uint16_t value);

    const Sector& identify() const { return m_identify; }
    const Sector& attributes() const { return m_attributes; }
    const Sector& thresholds() const { return m_thresholds; }

private:
    SectorBuilder& text_(int firstWord, int words, std::string_view text);

    Sector m_identify{};
    Sector m_attributes{};
    Sector m_thresholds{};
    int m_next = 0;
};

// An ATA text field as a drive stores it: blank-padded, the characters of each pair swapped.
void PutAtaText(Sector& identify, int firstWord, int words, std::string_view text);

} // namespace tovalin::testing
