// SPDX-License-Identifier: GPL-3.0-or-later
#include "system_message.h"

#include <windows.h>

namespace tovalin {

// Turns Windows error codes into UTF-8 text and converts strings between UTF-16 and UTF-8.
// SystemMessage has Windows allocate the message, copies and trims it, then passes it through
// Utf8Of. Both converters call the API twice, first for the length and then to fill a string of
// that size.
std::string SystemMessage(std::uint32_t errorCode)
{
    wchar_t* text = nullptr;
    // ALLOCATE_BUFFER makes Windows store a buffer of its own in `text`, hence the pointer's
    // address here and LocalFree after the copy. IGNORE_INSERTS leaves placeholders such as %1
    // alone, as no arguments are given.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, errorCode, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message(text != nullptr ? text : L"", length);
    ::LocalFree(text);
    while (!message.empty() &&
           (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' ')) {
        message.pop_back();
    }
    return message.empty() ? "error " + std::to_string(errorCode) : Utf8Of(message);
}

std::string Utf8Of(const std::wstring& text)
{
    if (text.empty()) {
        return {};
    }
    // With an explicit length no terminating zero is counted or written.
    const int size = static_cast<int>(text.size());
    const int bytes =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), bytes, nullptr, nullptr);
    return out;
}

std::wstring WideOf(const std::string& text)
{
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const int units = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(units), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), units);
    return out;
}

} // namespace tovalin
