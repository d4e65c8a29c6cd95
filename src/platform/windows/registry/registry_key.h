// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <windows.h>

namespace tovalin {

// One open registry key, closed when it goes. An empty one holds no key; the predefined roots
// (HKEY_CURRENT_USER) are only ever parents and are never held.
class RegistryKey {
public:
    RegistryKey() = default;
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    RegistryKey(RegistryKey&& other) noexcept;
    RegistryKey& operator=(RegistryKey&& other) noexcept;
    ~RegistryKey();

    // Opens `path` below `parent`, replacing the key held; the system's error code, and
    // nothing replaced, when that fails.
    LSTATUS open(HKEY parent, const std::wstring& path, REGSAM access);
    // The same, making the keys along `path` that are missing.
    LSTATUS create(HKEY parent, const std::wstring& path, REGSAM access);

    HKEY get() const { return m_key; }
    explicit operator bool() const { return m_key != nullptr; }

private:
    void close();

    HKEY m_key = nullptr;
};

} // namespace tovalin
