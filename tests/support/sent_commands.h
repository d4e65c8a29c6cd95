// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the recording fake's drives were sent, drive by drive.

#include "monitor_rig.h"

#include <cstdint>
#include <vector>

namespace tovalin::testing {

// The ATA command bytes sent to drive `n` from the `from`-th command the fake logged on.
inline std::vector<std::uint8_t> CommandsTo(const MonitorRig& rig, int n, std::size_t from)
{
    std::vector<std::uint8_t> commands;
    const auto sent = rig.drives->sentCommands();
    for (std::size_t i = from; i < sent.size(); ++i) {
        if (sent[i].driveNumber == n) {
            commands.push_back(sent[i].request.registers.command);
        }
    }
    return commands;
}

} // namespace tovalin::testing
