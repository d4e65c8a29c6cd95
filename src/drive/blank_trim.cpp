// SPDX-License-Identifier: GPL-3.0-or-later
#include "blank_trim.h"

namespace tovalin {

// Narrows a range from both ends past padding bytes and copies what remains. Inner blanks stay,
// and all-padding text gives an empty string.
std::string TrimBlanks(std::string_view text)
{
    std::size_t first = 0;
    std::size_t end = text.size();
    while (first < end && IsPaddingByte(static_cast<std::uint8_t>(text[first]))) {
        ++first;
    }
    while (end > first && IsPaddingByte(static_cast<std::uint8_t>(text[end - 1]))) {
        --end;
    }
    return std::string(text.substr(first, end - first));
}

} // namespace tovalin
