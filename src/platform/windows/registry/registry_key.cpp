// SPDX-License-Identifier: GPL-3.0-or-later
#include "registry_key.h"

#include <utility>

namespace tovalin {

// Owns at most one Windows registry key handle and closes it on destruction, on close() or when
// another key takes its place. Null means that no key is held, which is also how a move leaves its
// source.
RegistryKey::RegistryKey(RegistryKey&& other) noexcept : m_key(std::exchange(other.m_key, nullptr))
{
}

RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept
{
    // Without this test a self-move would close the key and lose it.
    if (this != &other) {
        close();
        m_key = std::exchange(other.m_key, nullptr);
    }
    return *this;
}

RegistryKey::~RegistryKey()
{
    close();
}

LSTATUS RegistryKey::open(HKEY parent, const std::wstring& path, REGSAM access)
{
    HKEY key = nullptr;
    const LSTATUS status = ::RegOpenKeyExW(parent, path.c_str(), 0, access, &key);
    // The old key is given up only once the new one is open; a failure leaves it in place.
    if (status == ERROR_SUCCESS) {
        close();
        m_key = key;
    }
    return status;
}

LSTATUS RegistryKey::create(HKEY parent, const std::wstring& path, REGSAM access)
{
    HKEY key = nullptr;
    // Opens the key if it already exists.
    const LSTATUS status = ::RegCreateKeyExW(
        parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &key, nullptr);
    if (status == ERROR_SUCCESS) {
        close();
        m_key = key;
    }
    return status;
}

void RegistryKey::close()
{
    if (m_key != nullptr) {
        ::RegCloseKey(m_key);
        // Cleared so that a later close() or the destructor does not close the handle twice.
        m_key = nullptr;
    }
}

} // namespace tovalin
