// SPDX-License-Identifier: GPL-3.0-or-later
#include "xdg_autostart.h"

#include "file_replacement.h"

#include <system_error>

namespace tovalin {

std::string DesktopExecArgument(const std::string& path)
{
    // Inside a quoted Exec argument ", `, $ and \ take a backslash; % is doubled because it
    // starts a field code.
    std::string quoted = "\"";
    for (const char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        } else if (c == '%') {
            quoted += '%';
        }
        quoted += c;
    }
    quoted += '"';
    // The Exec value is then a string value, whose own escapes apply on top.
    std::string value;
    for (const char c : quoted) {
        switch (c) {
        case '\\':
            value += "\\\\";
            break;
        case '\n':
            value += "\\n";
            break;
        case '\t':
            value += "\\t";
            break;
        case '\r':
            value += "\\r";
            break;
        default:
            value += c;
        }
    }
    return value;
}

std::filesystem::path RunningProgram()
{
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
}

XdgAutostartEntry::XdgAutostartEntry(std::filesystem::path configHome,
                                     std::filesystem::path program)
    : m_configHome(std::move(configHome)), m_program(std::move(program))
{
}

void XdgAutostartEntry::write()
{
    std::error_code error;
    const auto target = file();
    std::filesystem::create_directories(target.parent_path(), error);
    if (error) {
        return;
    }
    // Replaced whole: a session that starts while it is written finds the old entry or the new
    // one, and a failure leaves the old entry as it was.
    ReplaceFile(target,
                "[Desktop Entry]\n"
                "Type=Application\n"
                "Name=Tovalin\n"
                "Comment=Disk health monitor\n"
                "Exec=" +
                    DesktopExecArgument(m_program.string()) +
                    "\n"
                    "Icon=org.tovalin.Tovalin\n"
                    "Terminal=false\n"
                    "X-GNOME-Autostart-enabled=true\n",
                0644);
}

void XdgAutostartEntry::remove()
{
    std::error_code error;
    std::filesystem::remove(file(), error);
}

bool XdgAutostartEntry::exists()
{
    std::error_code error;
    return std::filesystem::is_regular_file(file(), error);
}

} // namespace tovalin
