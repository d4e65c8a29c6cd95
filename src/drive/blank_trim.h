// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The blanks and control characters that drives and the kernel pad their text fields with.

#include <cstdint>
#include <string>
#include <string_view>

namespace tovalin {

// Whether `byte` pads a text field: a blank or a control character (00h to 20h).
inline bool IsPaddingByte(std::uint8_t byte)
{
    return byte <= 0x20;
}

// Leading and trailing blanks and control characters removed.
std::string TrimBlanks(std::string_view text);

} // namespace tovalin
