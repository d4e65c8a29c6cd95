// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What `tovalin` is told on its command line.

#include <QStringList>
#include <filesystem>
#include <string>
#include <vector>

namespace tovalin {

struct ProgramOptions {
    // Recorded drives to read instead of the machine's, in drive-number order.
    std::vector<std::filesystem::path> replay;
    bool help = false;
    // Why the command line cannot be used; empty when it can.
    std::string error;
};

// `arguments` without the program's name.
ProgramOptions ParseCommandLine(const QStringList& arguments);

std::string UsageText();

} // namespace tovalin
