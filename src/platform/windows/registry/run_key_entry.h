// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Start at log-in on Windows: the value "Tovalin" in the current user's run list,
// HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run, holding the command that
// starts the program. The run list belongs to Windows: the entry never creates the key.
//
// The entry goes straight to the registry in UTF-16 rather than through the settings store,
// whose texts are Latin-1: a program folder under a user name in another script must still
// start.

#include "settings/run_at_login.h"

#include <string>

namespace tovalin {

class RunKeyEntry final : public LoginStartEntry {
public:
    static constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    static constexpr const wchar_t* kValueName = L"Tovalin";

    explicit RunKeyEntry(std::wstring command) : m_command(std::move(command)) {}

    // A run list that is missing or cannot be written leaves things as they were.
    void write() override;
    void remove() override;
    bool exists() override;

private:
    std::wstring m_command;
};

// The command of a run-list entry that starts `program`: its path in quotes, so that a folder
// with blanks ("C:\Program Files\...") is not split.
std::wstring RunKeyCommand(const std::wstring& program);

// The full path of the running program.
std::wstring RunningProgramPath();

} // namespace tovalin
