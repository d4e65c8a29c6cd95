#include "xdg_autostart.h"

#include <fstream>
#include <system_error>
#include <unistd.h>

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
    const auto temporary =
        target.parent_path() / (".tovalin.desktop." + std::to_string(::getpid()));
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Tovalin\n"
               "Comment=Disk health monitor\n"
               "Exec="
            << DesktopExecArgument(m_program.string())
            << "\n"
               "Icon=tovalin\n"
               "Terminal=false\n"
               "X-GNOME-Autostart-enabled=true\n";
        out.close();
        if (!out) {
            std::filesystem::remove(temporary, error);
            return;
        }
    }
    std::filesystem::rename(temporary, target, error);
    if (error) {
        std::filesystem::remove(temporary, error);
    }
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
