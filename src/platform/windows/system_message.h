// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

namespace tovalin {

// The system's own message for a Windows error code (GetLastError()), in UTF-8 and without the
// line break Windows ends it with; "error N" when the system has no text for the code.
std::string SystemMessage(std::uint32_t errorCode);

// A UTF-16 text of Windows as UTF-8, and back.
std::string Utf8Of(const std::wstring& text);
std::wstring WideOf(const std::string& text);

} // namespace tovalin
