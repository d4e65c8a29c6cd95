// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tovalin {

// How many drives the platform numbers: drive numbers run from 0 to driveCount() - 1, in the
// order the platform gives them (on Linux the whole disks in `tovalin-smart list` order). A
// number in that range may still have no drive behind it by the time it is read.
class DriveCount {
public:
    virtual ~DriveCount() = default;
    // Never negative.
    virtual int driveCount() = 0;
};

} // namespace tovalin
