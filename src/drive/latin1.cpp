// SPDX-License-Identifier: GPL-3.0-or-later
#include "latin1.h"

#include <cstdint>

namespace tovalin {

// Converts text between Latin-1 and UTF-8. Latin-1 codes equal the first 256 Unicode code points,
// so encoding takes at most two bytes a character, while decoding replaces what does not fit one
// byte.
std::string Latin1ToUtf8(std::string_view latin1)
{
    std::string utf8;
    utf8.reserve(latin1.size());
    for (const char c : latin1) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            utf8 += c;
        } else {
            utf8 += static_cast<char>(0xC0 | (byte >> 6));
            utf8 += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return utf8;
}

std::string Utf8ToLatin1(std::string_view utf8)
{
    std::string latin1;
    latin1.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            latin1 += static_cast<char>(lead);
            ++i;
            continue;
        }
        // A stray continuation byte such as 0x80 gets length 1, which counts as invalid because
        // ASCII was handled above.
        std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        // Keeps the lead's payload bits: 0xC3 gives 3, and a following 0xA9 makes (3 << 6) | 0x29
        // = 0xE9.
        std::uint32_t code = lead & (0x3F >> (length - 1));
        bool valid = length > 1 && i + length <= utf8.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        latin1 += valid && code <= 0xFF ? static_cast<char>(code) : '?';
        // Skipping one byte after a bad sequence lets decoding resume at the next valid character.
        i += valid ? length : 1;
    }
    return latin1;
}

} // namespace tovalin
