// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Disk activity as a test sets it: each drive's rotation and completed I/O count, and how
// often it was asked.

#include "drive/disk_activity.h"

#include <map>

namespace tovalin::testing {

class ScriptedDiskActivity final : public DiskActivity {
public:
    DiskActivitySample sample(int driveNumber) override
    {
        ++asked;
        const auto found = disks.find(driveNumber);
        return found == disks.end() ? DiskActivitySample{} : found->second;
    }
    // Someone used drive `n`: one more I/O completed.
    void use(int n) { ++*disks.at(n).completedIo; }

    std::map<int, DiskActivitySample> disks;
    int asked = 0;
};

} // namespace tovalin::testing
