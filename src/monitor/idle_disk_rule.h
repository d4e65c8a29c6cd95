// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// When a background read may leave a disk alone so it can spin down. Reading S.M.A.R.T. data
// restarts many rotating disks' idle timers, so a disk nobody else used since the monitor's
// last read is not read (nor sent any command) until someone uses it again or the idle read
// interval has passed.

#include "drive/disk_activity.h"
#include "monitor_clock.h"

#include <optional>

namespace tovalin {

// 30 minutes: longer than twice the common spin-down timers (10 to 15 minutes), so a disk
// gets to sleep between two reads.
inline constexpr std::chrono::minutes kDefaultIdleReadInterval{30};

// What the monitor knows of a drive's last background read.
struct LastRead {
    MonitorClock::time_point at;
    std::optional<std::uint64_t> completedIo; // the disk's count when it was read
};

struct IdleRuleInput {
    bool letIdleDisksSpinDown = true;
    std::chrono::minutes interval = kDefaultIdleReadInterval;
    DiskActivitySample now;
    std::optional<LastRead> last; // nothing before the first read
    MonitorClock::time_point time;
};

// True when the drive is to be read now; false when it is an idle rotating disk to leave
// alone. A disk of unknown rotation (behind USB, or not said) counts as rotating; one whose
// activity cannot be told is read as always.
bool ShouldReadDrive(const IdleRuleInput& input);

} // namespace tovalin
