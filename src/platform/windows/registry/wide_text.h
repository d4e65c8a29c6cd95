// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's texts are single-byte Latin-1; Windows' own calls take UTF-16. Every Latin-1
// character is the UTF-16 code unit of the same number, so the way there loses nothing.

#include <string>
#include <string_view>

namespace tovalin {

std::wstring Latin1ToWide(std::string_view latin1);

// Characters outside Latin-1 (a surrogate pair is one character) become '?'.
std::string WideToLatin1(std::wstring_view wide);

} // namespace tovalin
