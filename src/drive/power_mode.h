// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The power mode of an ATA drive, asked with CHECK POWER MODE (E5h): a command without data
// that a drive answers from its electronics, without spinning up. The monitor asks it before
// a background read, so that a drive that has spun down to save power, heat and wear is left
// to sleep. Every platform sends it through the same DriveIo door as the reads.

#include "drive_io.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tovalin {

enum class PowerMode {
    Unknown, // not asked (an NVMe drive), no answer, or a count value of no defined meaning
    Standby, // spun down: a read would spin it up
    Idle,    // spun up, some circuits resting
    Active,  // active or idle (the drive does not say which)
};

// The mode the count register of an answer stands for: 00h and 01h standby, 40h (an old
// non-volatile cache mode with the spindle stopped) standby, 41h active, 80h to 83h idle,
// FFh active or idle; any other value is unknown.
PowerMode DecodePowerMode(std::uint8_t count);

// "standby", "idle", "active or idle" or "unknown".
const char* PowerModeName(PowerMode mode);

// Whether reading a drive in `mode` would wake it.
inline bool Sleeps(PowerMode mode)
{
    return mode == PowerMode::Standby;
}

struct PowerModeAnswer {
    PowerMode mode = PowerMode::Unknown;
    // The count register as the drive answered it; nothing when it did not answer.
    std::optional<std::uint8_t> count;
    // Why there is no answer; empty when there is one.
    std::string errorText;
};

// Asks drive `driveNumber` its power mode: opens it for that question alone, asks the device
// map and sends CHECK POWER MODE to the first ATA device present, which is the device a read
// reaches first. An NVMe drive is not asked. A failure, an answer without registers or with a
// status that is not "ready, no error", and a drive that does not know the command all come
// back as PowerMode::Unknown with the reason. Never throws.
PowerModeAnswer CheckPowerMode(DriveIo& io, int driveNumber);

} // namespace tovalin
