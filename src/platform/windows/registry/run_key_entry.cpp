// SPDX-License-Identifier: GPL-3.0-or-later
#include "run_key_entry.h"

#include "registry_key.h"

#include <vector>

namespace tovalin {

// Adds, removes and looks up one text value in the current user's run list. Each method opens the
// list anew with just the access it needs, so no handle outlives a call. write() and remove() pass
// over failures in silence; exists() turns them into false and does not compare the stored
// command.
void RunKeyEntry::write()
{
    RegistryKey key;
    if (key.open(HKEY_CURRENT_USER, kRunKey, KEY_SET_VALUE) == ERROR_SUCCESS) {
        ::RegSetValueExW(key.get(), kValueName, 0, REG_SZ,
                         reinterpret_cast<const BYTE*>(m_command.c_str()),
                         static_cast<DWORD>((m_command.size() + 1) * sizeof(wchar_t)));
    }
}

void RunKeyEntry::remove()
{
    RegistryKey key;
    if (key.open(HKEY_CURRENT_USER, kRunKey, KEY_SET_VALUE) == ERROR_SUCCESS) {
        ::RegDeleteValueW(key.get(), kValueName);
    }
}

bool RunKeyEntry::exists()
{
    RegistryKey key;
    return key.open(HKEY_CURRENT_USER, kRunKey, KEY_QUERY_VALUE) == ERROR_SUCCESS &&
           ::RegQueryValueExW(key.get(), kValueName, nullptr, nullptr, nullptr, nullptr) ==
               ERROR_SUCCESS;
}

std::wstring RunKeyCommand(const std::wstring& program)
{
    return L'"' + program + L'"';
}

std::wstring RunningProgramPath()
{
    // A path may pass MAX_PATH; the buffer grows until the whole path fits.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return {};
        }
        // A path that was cut gives the buffer's size as its length, so only a smaller length is
        // whole: of 260 units, 259 is accepted, while 260 doubles the buffer to 520.
        if (length < buffer.size()) {
            return std::wstring(buffer.data(), length);
        }
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace tovalin
