// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The number of Linux drives: the whole disks under /sys/block, numbered as ListWholeDisks
// numbers them.

#include "drive/drive_count.h"

#include <filesystem>

namespace tovalin {

class WholeDiskCount final : public DriveCount {
public:
    explicit WholeDiskCount(std::filesystem::path sysBlock = "/sys/block");
    int driveCount() override;

private:
    std::filesystem::path m_sysBlock;
};

} // namespace tovalin
