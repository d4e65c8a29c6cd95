// SPDX-License-Identifier: GPL-3.0-or-later
#include "ata_string.h"

#include "blank_trim.h"

namespace tovalin {

void DecodeAtaString(std::span<const std::uint8_t> field, std::string& text)
{
    text.assign(field.size(), '\0');
    for (std::size_t i = 0; i + 1 < field.size(); i += 2) {
        text[i] = static_cast<char>(field[i + 1]);
        text[i + 1] = static_cast<char>(field[i]);
    }
    if (field.size() % 2 != 0) {
        // A field is always whole words; an odd last byte has no partner and stays.
        text.back() = static_cast<char>(field.back());
    }
    std::size_t end = text.size();
    while (end > 0 && IsPaddingByte(static_cast<std::uint8_t>(text[end - 1]))) {
        --end;
    }
    std::size_t first = 0;
    while (first < end && IsPaddingByte(static_cast<std::uint8_t>(text[first]))) {
        ++first;
    }
    text.erase(end);
    text.erase(0, first);
}

std::string DecodeAtaString(std::span<const std::uint8_t> field)
{
    std::string text;
    DecodeAtaString(field, text);
    return text;
}

} // namespace tovalin
