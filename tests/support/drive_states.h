// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The monitor's per-drive records seen column by column, as the tests compare them.

#include "monitor/monitor_context.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tovalin {

inline std::vector<std::string> DriveNamesOf(const MonitorContext& context)
{
    std::vector<std::string> names;
    for (const DriveState& drive : context.drives) {
        names.push_back(drive.name);
    }
    return names;
}

inline std::vector<std::int32_t> TempLimitsOf(const MonitorContext& context)
{
    std::vector<std::int32_t> limits;
    for (const DriveState& drive : context.drives) {
        limits.push_back(drive.tempLimit);
    }
    return limits;
}

} // namespace tovalin
