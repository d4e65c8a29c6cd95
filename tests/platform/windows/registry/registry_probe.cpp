// SPDX-License-Identifier: GPL-3.0-or-later
// Writes settings and the run-list entry through the program's own classes ("write"), or reads
// settings that `reg add` stored ("read"), so that reg_query_test.cmake can hold them against
// what Wine's own `reg` sees in the registry.

#include "platform/windows/registry/registry_settings.h"
#include "platform/windows/registry/run_key_entry.h"
#include "settings/settings_layout.h"

#include <cstdio>
#include <string>

namespace tovalin {
namespace {

int write()
{
    RegistrySettings settings;
    auto store = settings.open();
    if (!store->OpenKey(layout::SettingsKey, true)) {
        return 1;
    }
    store->WriteInteger(layout::RTimer, 600000);
    store->WriteInteger("WDC WD5000AAKS-00TMA0", -16776961); // a tray colour
    store->WriteString(layout::SMTPServer, "mail.example.org");
    if (!store->OpenKey(layout::DriveKey("Maker\\Model 100%"), true)) {
        return 1;
    }
    store->WriteString("Start/Stop Count", "Send mail");
    RunKeyEntry(RunKeyCommand(RunningProgramPath())).write();
    return 0;
}

int read()
{
    RegistrySettings settings;
    auto store = settings.open();
    if (!store->OpenKey(layout::SettingsKey, false)) {
        return 1;
    }
    std::printf("Port=%d\n", static_cast<int>(store->ReadInteger(layout::Port)));
    std::printf("Subject=%s\n", store->ReadString(layout::Subject).c_str());
    try {
        std::printf("Log=%d\n", static_cast<int>(store->ReadInteger(layout::Log)));
    } catch (const SettingsError& e) {
        std::printf("Log=error: %s\n", e.what());
    }
    return 0;
}

} // namespace
} // namespace tovalin

int main(int argc, char** argv)
{
    const std::string command = argc == 2 ? argv[1] : "";
    if (command == "write") {
        return tovalin::write();
    }
    if (command == "read") {
        return tovalin::read();
    }
    std::fputs("usage: registry_probe write|read\n", stderr);
    return 2;
}
