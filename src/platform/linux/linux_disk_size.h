// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The size probe's four operations on Linux: BLKGETSIZE64, HDIO_GETGEO, lseek and read.

#include "drive/disk_size_io.h"

#include <filesystem>

namespace tovalin {

class LinuxDiskOpener final : public DiskOpener {
public:
    explicit LinuxDiskOpener(std::filesystem::path sysBlock = "/sys/block",
                             std::filesystem::path devices = "/dev");
    std::unique_ptr<DiskSizeIo> openDisk(int driveNumber) override;

private:
    std::filesystem::path m_sysBlock;
    std::filesystem::path m_devices;
};

} // namespace tovalin
