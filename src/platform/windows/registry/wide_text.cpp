// SPDX-License-Identifier: GPL-3.0-or-later
#include "wide_text.h"

namespace tovalin {

namespace {

// Converts texts between Latin-1 and UTF-16: widening turns each byte into one unit, and narrowing
// keeps units up to 0xFF and replaces the others.
bool isHighSurrogate(wchar_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool isLowSurrogate(wchar_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

} // namespace

std::wstring Latin1ToWide(std::string_view latin1)
{
    std::wstring wide;
    wide.reserve(latin1.size());
    for (const char c : latin1) {
        // Without the step through unsigned char, a signed char holding 0xE9 would become 0xFFE9
        // instead of 0x00E9.
        wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
    }
    return wide;
}

std::string WideToLatin1(std::wstring_view wide)
{
    std::string latin1;
    latin1.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const wchar_t c = wide[i];
        if (static_cast<unsigned>(c) <= 0xFF) {
            latin1 += static_cast<char>(c);
            continue;
        }
        latin1 += '?';
        // The second half of a pair is skipped, so two units give one '?'; a lone surrogate gives
        // one too.
        if (isHighSurrogate(c) && i + 1 < wide.size() && isLowSurrogate(wide[i + 1])) {
            ++i;
        }
    }
    return latin1;
}

} // namespace tovalin
