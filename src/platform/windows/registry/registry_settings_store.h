// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The settings in the current user's registry hive (HKEY_CURRENT_USER): keys are registry keys,
// text values REG_SZ, integers REG_DWORD holding the signed 32-bit number's bits, so
// `reg query` and the registry editor show them as they are. Names compare as the registry
// compares them, without regard to case. A key name is escaped (EscapedKeyName), since the
// registry cannot hold a backslash in one; value names go in whole.
//
// A handle keeps its current key open until another replaces it, CloseKey, or the handle goes.
// A change the registry refuses throws a SettingsError with the system's text.

#include "registry_key.h"
#include "settings/settings_store.h"

#include <optional>
#include <string>
#include <vector>

namespace tovalin {

class RegistrySettingsStore final : public SettingsStore {
public:
    bool OpenKey(const KeyPath& path, bool create) override;
    bool KeyExists(std::string_view name) override;
    void CreateKey(std::string_view name) override;
    void DeleteKey(std::string_view name) override;
    bool ValueExists(std::string_view name) override;
    std::string ReadString(std::string_view name) override;
    std::int32_t ReadInteger(std::string_view name) override;
    void WriteString(std::string_view name, std::string_view text) override;
    void WriteInteger(std::string_view name, std::int32_t number) override;
    void DeleteValue(std::string_view name) override;
    void CloseKey() override;

private:
    struct StoredValue {
        DWORD type = REG_NONE;
        std::vector<BYTE> data;
    };

    HKEY current() const { return m_key ? m_key.get() : HKEY_CURRENT_USER; }
    // Nothing when there is no such value.
    std::optional<StoredValue> readValue(std::string_view name);
    void writeValue(std::string_view name, DWORD type, const void* data, DWORD size);
    std::string keyText(const std::vector<std::string>& names) const;
    std::string describe(std::string_view name) const;

    RegistryKey m_key;
    std::vector<std::string> m_names;
};

// The path below HKEY_CURRENT_USER of a key of these names, each escaped.
std::wstring RegistryKeyPath(const std::vector<std::string>& latin1Names);

} // namespace tovalin
