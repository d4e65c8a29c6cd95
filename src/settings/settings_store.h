// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The settings: nested keys holding named text (REG_SZ) and signed 32-bit integer
// (REG_DWORD) values. Each use takes a fresh handle from SettingsStores, opens one key,
// reads or writes, and lets the handle go; nothing is cached between uses.

#include "key_path.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tovalin {

// A value that cannot be read as asked (missing, or of the other type). It reaches the
// user interface's general error handler; nothing repairs the value.
class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    // Makes `path` the current key; with `create`, missing keys along it are made.
    // False when the key does not exist (without `create`) or the store cannot be used.
    virtual bool OpenKey(const KeyPath& path, bool create) = 0;
    virtual bool KeyExists(std::string_view name) = 0;
    virtual void CreateKey(std::string_view name) = 0;
    // Deletes a sub-key of the current key with all its values and sub-keys.
    virtual void DeleteKey(std::string_view name) = 0;
    virtual bool ValueExists(std::string_view name) = 0;
    // The text of a value; empty when there is no such value.
    virtual std::string ReadString(std::string_view name) = 0;
    // The integer of a value; throws SettingsError naming value and key when the value is
    // missing or holds text.
    virtual std::int32_t ReadInteger(std::string_view name) = 0;
    virtual void WriteString(std::string_view name, std::string_view text) = 0;
    virtual void WriteInteger(std::string_view name, std::int32_t number) = 0;
    virtual void DeleteValue(std::string_view name) = 0;
    virtual void CloseKey() = 0;

    // Why this handle cannot use the store at all (it then acts as an empty store that keeps
    // nothing), or empty when it can.
    virtual std::string unavailable() const { return {}; }
    // Whether that is for a while only: another program holds the store locked.
    virtual bool unavailableForAWhile() const { return false; }

    bool ReadBool(std::string_view name) { return ReadInteger(name) != 0; }
    void WriteBool(std::string_view name, bool flag) { WriteInteger(name, flag ? 1 : 0); }
};

// Hands out store handles, one per use; a handle is never shared between threads.
class SettingsStores {
public:
    virtual ~SettingsStores() = default;
    virtual std::unique_ptr<SettingsStore> open() = 0;
};

} // namespace tovalin
