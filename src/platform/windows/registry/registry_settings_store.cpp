// SPDX-License-Identifier: GPL-3.0-or-later
#include "registry_settings_store.h"

#include "drive/latin1.h"
#include "platform/windows/system_message.h"
#include "wide_text.h"

#include <bit>
#include <cstring>

namespace tovalin {

namespace {

// DELETE and enumeration let RegDeleteTreeW take a sub-key with everything below it.
constexpr REGSAM kReadWrite = KEY_READ | KEY_WRITE | DELETE;

std::wstring wideName(std::string_view name)
{
    return Latin1ToWide(name);
}

std::wstring wideKeyName(std::string_view name)
{
    return Latin1ToWide(EscapedKeyName(name));
}

// The system's text for a refusal, in Latin-1 like every text the window shows.
std::string systemText(LSTATUS status)
{
    return Utf8ToLatin1(SystemMessage(static_cast<std::uint32_t>(status)));
}

} // namespace

// Each name is escaped before the join, so the only separators are the ones added here: the names
// "A" and "B" give A\B, and a backslash inside a name cannot add a level.
std::wstring RegistryKeyPath(const std::vector<std::string>& latin1Names)
{
    std::wstring path;
    for (const auto& name : latin1Names) {
        if (!path.empty()) {
            path += L'\\';
        }
        path += wideKeyName(name);
    }
    return path;
}

// A relative path is resolved against m_names and an absolute one from the root: with "A" current,
// a relative "B" opens A\B and an absolute "B" opens B. Either way the whole path is opened from
// HKEY_CURRENT_USER. m_key and m_names change together and only on success, so after false or a
// SettingsError the former key is still current.
bool RegistrySettingsStore::OpenKey(const KeyPath& path, bool create)
{
    std::vector<std::string> names = path.absolute() ? std::vector<std::string>() : m_names;
    names.insert(names.end(), path.names().begin(), path.names().end());
    // With no key held, current() falls back to HKEY_CURRENT_USER, so the predefined handle never
    // has to be stored in m_key.
    if (names.empty()) {
        CloseKey(); // the root itself
        return true;
    }
    const std::wstring subKey = RegistryKeyPath(names);
    RegistryKey key;
    // This keeps the code of the read-write attempt. If the read-only attempt fails too, the
    // branches below act on this first refusal, not on the second one.
    const LSTATUS status = create ? key.create(HKEY_CURRENT_USER, subKey, kReadWrite)
                                  : key.open(HKEY_CURRENT_USER, subKey, kReadWrite);
    // A key this user may only read still opens, to be read as it stands; its changes fail.
    if (status == ERROR_ACCESS_DENIED &&
        key.open(HKEY_CURRENT_USER, subKey, KEY_READ) == ERROR_SUCCESS) {
        m_key = std::move(key);
    } else if (status == ERROR_SUCCESS) {
        m_key = std::move(key);
    } else if (create) {
        throw SettingsError("Cannot create the key \"" + keyText(names) +
                            "\": " + systemText(status));
    } else {
        // Without `create`, a refusal for lack of rights gives false just as a missing key does.
        return false;
    }
    m_names = std::move(names);
    return true;
}

// A denied open counts as existing, since the question is whether the key is there and not whether
// it can be used. The current key stays as it is.
bool RegistrySettingsStore::KeyExists(std::string_view name)
{
    RegistryKey key;
    const LSTATUS status = key.open(current(), wideKeyName(name), KEY_QUERY_VALUE);
    return status == ERROR_SUCCESS || status == ERROR_ACCESS_DENIED;
}

// Makes the key below the current one without moving to it; a key that is already there is no
// error.
void RegistrySettingsStore::CreateKey(std::string_view name)
{
    RegistryKey key;
    const LSTATUS status = key.create(current(), wideKeyName(name), KEY_QUERY_VALUE);
    if (status != ERROR_SUCCESS) {
        std::vector<std::string> names = m_names;
        names.emplace_back(name);
        throw SettingsError("Cannot create the key \"" + keyText(names) +
                            "\": " + systemText(status));
    }
}

// A key that is already missing counts as deleted, so the call can be repeated.
void RegistrySettingsStore::DeleteKey(std::string_view name)
{
    const LSTATUS status = ::RegDeleteTreeW(current(), wideKeyName(name).c_str());
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
        std::vector<std::string> names = m_names;
        names.emplace_back(name);
        throw SettingsError("Cannot delete the key \"" + keyText(names) +
                            "\": " + systemText(status));
    }
}

// With no type, data or size asked for, the call only looks the name up. Unlike in KeyExists, a
// denied query gives false.
bool RegistrySettingsStore::ValueExists(std::string_view name)
{
    return ::RegQueryValueExW(current(), wideName(name).c_str(), nullptr, nullptr, nullptr,
                              nullptr) == ERROR_SUCCESS;
}

// A missing value reads as an empty text, where ReadInteger throws; ValueExists tells it from a
// stored empty text. A REG_EXPAND_SZ text comes back with its %NAME% parts unexpanded.
std::string RegistrySettingsStore::ReadString(std::string_view name)
{
    const auto value = readValue(name);
    if (!value) {
        return {};
    }
    if (value->type != REG_SZ && value->type != REG_EXPAND_SZ) {
        throw SettingsError(describe(name) + (value->type == REG_DWORD ? " holds a number, not text"
                                                                       : " does not hold text"));
    }
    // The division drops an odd last byte: 7 bytes give three units and the copy takes 6, staying
    // within the data.
    std::wstring text(value->data.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), value->data.data(), text.size() * sizeof(wchar_t));
    // The stored size counts the terminating null, which a careless writer may have left out
    // or doubled: the text ends at the first one.
    text.resize(std::wcslen(text.c_str()));
    return WideToLatin1(text);
}

std::int32_t RegistrySettingsStore::ReadInteger(std::string_view name)
{
    const auto value = readValue(name);
    if (!value) {
        throw SettingsError(describe(name) + " does not exist");
    }
    // The registry does not check that data fits its type, so the size is tested as well before
    // the bytes are copied into a DWORD.
    if (value->type != REG_DWORD || value->data.size() != sizeof(DWORD)) {
        throw SettingsError("Invalid data type for " + describe(name) +
                            (value->type == REG_SZ ? ": it holds text, not a number"
                                                   : ": it is not a 32-bit number"));
    }
    DWORD number = 0;
    std::memcpy(&number, value->data.data(), sizeof number);
    return std::bit_cast<std::int32_t>(number);
}

// For "ab" the size is (2 + 1) * 2 = 6 bytes. A null inside the text is stored with the rest, but
// ReadString stops at it.
void RegistrySettingsStore::WriteString(std::string_view name, std::string_view text)
{
    const std::wstring wide = Latin1ToWide(text);
    // REG_SZ's size counts the terminating null.
    writeValue(name, REG_SZ, wide.c_str(), static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
}

void RegistrySettingsStore::WriteInteger(std::string_view name, std::int32_t number)
{
    // The bits are kept, not the value: -1 is stored as 0xFFFFFFFF, and ReadInteger turns it back
    // into -1.
    const DWORD bits = std::bit_cast<DWORD>(number);
    writeValue(name, REG_DWORD, &bits, sizeof bits);
}

void RegistrySettingsStore::DeleteValue(std::string_view name)
{
    const LSTATUS status = ::RegDeleteValueW(current(), wideName(name).c_str());
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
        throw SettingsError("Cannot delete " + describe(name) + ": " + systemText(status));
    }
}

// Both members are reset together, because m_names is the base of relative paths and the key named
// in messages. Later calls work on HKEY_CURRENT_USER itself.
void RegistrySettingsStore::CloseKey()
{
    m_key = RegistryKey();
    m_names.clear();
}

// Asks for the size first and for the data second, starting over when the value outgrew the buffer
// in between. Only a missing value gives nothing; other failures throw.
std::optional<RegistrySettingsStore::StoredValue>
RegistrySettingsStore::readValue(std::string_view name)
{
    const std::wstring wide = wideName(name);
    for (;;) {
        StoredValue value;
        DWORD size = 0;
        LSTATUS status =
            ::RegQueryValueExW(current(), wide.c_str(), nullptr, &value.type, nullptr, &size);
        if (status == ERROR_SUCCESS) {
            value.data.resize(size);
            status = ::RegQueryValueExW(current(), wide.c_str(), nullptr, &value.type,
                                        value.data.data(), &size);
        }
        if (status == ERROR_MORE_DATA) {
            continue; // another writer made it longer between the two calls
        }
        // Either call can end here: a value deleted between the two counts as missing.
        if (status == ERROR_FILE_NOT_FOUND) {
            return std::nullopt;
        }
        if (status != ERROR_SUCCESS) {
            throw SettingsError("Cannot read " + describe(name) + ": " + systemText(status));
        }
        // The second call sets the size to what it really read, so a value that shrank from 20
        // bytes to 12 in between loses the 8 spare ones.
        value.data.resize(size);
        return value;
    }
}

// `size` is in bytes. An existing value is replaced together with its type, so an integer may
// overwrite a text.
void RegistrySettingsStore::writeValue(std::string_view name, DWORD type, const void* data,
                                       DWORD size)
{
    const LSTATUS status = ::RegSetValueExW(current(), wideName(name).c_str(), 0, type,
                                            static_cast<const BYTE*>(data), size);
    if (status != ERROR_SUCCESS) {
        throw SettingsError("Cannot write " + describe(name) + ": " + systemText(status));
    }
}

// Takes the names as an argument because a failed OpenKey, CreateKey or DeleteKey reports a key
// that is not the current one.
std::string RegistrySettingsStore::keyText(const std::vector<std::string>& names) const
{
    return "HKEY_CURRENT_USER" + KeyPath(names).text();
}

std::string RegistrySettingsStore::describe(std::string_view name) const
{
    return "the value \"" + std::string(name) + "\" in the key \"" + keyText(m_names) + "\"";
}

} // namespace tovalin
