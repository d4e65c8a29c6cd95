// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's texts are single-byte Latin-1, as drives send them. These move them to and
// from UTF-8 where a file or a library wants UTF-8.

#include <string>
#include <string_view>

namespace tovalin {

std::string Latin1ToUtf8(std::string_view latin1);

// Characters outside Latin-1, and bytes that are not UTF-8, become '?'.
std::string Utf8ToLatin1(std::string_view utf8);

} // namespace tovalin
