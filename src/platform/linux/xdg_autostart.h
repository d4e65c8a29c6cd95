// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Start at log-in on a Linux desktop: an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/tovalin.desktop, whose Exec is the program's absolute path.

#include "settings/run_at_login.h"

#include <filesystem>
#include <string>

namespace tovalin {

class XdgAutostartEntry final : public LoginStartEntry {
public:
    XdgAutostartEntry(std::filesystem::path configHome, std::filesystem::path program);

    // Replaces the entry whole (written beside it, then renamed). A folder that cannot be
    // made or written leaves things as they were, without a word.
    void write() override;
    // Removes that one file and nothing else.
    void remove() override;
    bool exists() override;

    std::filesystem::path file() const { return m_configHome / "autostart" / "tovalin.desktop"; }

private:
    std::filesystem::path m_configHome;
    std::filesystem::path m_program;
};

// The program's path as an Exec value: quoted and escaped by the desktop-entry rules.
std::string DesktopExecArgument(const std::string& path);

// The absolute path of the running program.
std::filesystem::path RunningProgram();

} // namespace tovalin
