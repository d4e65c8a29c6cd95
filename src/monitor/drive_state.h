// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Everything the monitor keeps of one drive number while it runs, in one place: what the
// inventory found, the disk it is bound to, the limit its alarm compares against, and what the
// watches remember between reads. When the disks are numbered anew it moves with its disk.

#include "drive/smart_result.h"
#include "drive_binding.h"
#include "idle_disk_rule.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tovalin {

struct DriveState {
    // The model text of the listed drive; empty when the number is not listed.
    std::string name;
    // The disk its reads must come from, as detection's read found it.
    DriveBinding binding;
    // The temperature limit last loaded; 0 when none is known.
    std::int32_t tempLimit = 0;
    // Its temperature action was carried out and it has not cooled down since.
    bool temperatureAlarm = false;
    // The health checks in a row that found it asleep.
    int healthSkips = 0;
    // The last background read asked of it, and the last result one gave: an idle disk counts
    // as read by it.
    std::optional<LastRead> lastRead;
    std::optional<TSmartResult> lastResult;
};

} // namespace tovalin
