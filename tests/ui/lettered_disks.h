// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Disks the window tests attach and detach, each told apart by model, serial number, kernel name
// and temperature, so a row showing another disk's read shows it plainly.

#include "support/monitor_rig.h"

namespace tovalin::testing {

inline RigDrive Disk(const std::string& model, const std::string& serial, const std::string& name,
                     int temperature)
{
    return {model, temperature, {{1}}, serial, name};
}

inline const RigDrive kA = Disk("ALPHA", "SA", "sda", 30);
inline const RigDrive kB = Disk("BRAVO", "SB", "sdb", 40);
inline const RigDrive kC = Disk("CHARLIE", "SC", "sdc", 50);

} // namespace tovalin::testing
