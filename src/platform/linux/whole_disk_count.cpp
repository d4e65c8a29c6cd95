// SPDX-License-Identifier: GPL-3.0-or-later
#include "whole_disk_count.h"

#include "block_devices.h"

namespace tovalin {

WholeDiskCount::WholeDiskCount(std::filesystem::path sysBlock) : m_sysBlock(std::move(sysBlock)) {}

// Lists the disks afresh at each call, so the count follows disks that come and go.
int WholeDiskCount::driveCount()
{
    return static_cast<int>(ListWholeDisks(m_sysBlock).size());
}

} // namespace tovalin
