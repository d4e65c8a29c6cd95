// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Disk activity from sysfs: /sys/block/NAME/stat for the completed I/O, queue/rotational for
// the spinning. Both are readable without rights, so the window tells idle disks itself and
// asks the helper only for the reads it decides to make.

#include "drive/disk_activity.h"

#include <filesystem>
#include <map>
#include <string>

namespace tovalin {

// The completed reads, writes, discards and flushes in the text of a block device's stat file
// (fields 1, 5, 12 and 16; older kernels have fewer fields); nothing when it is no such text.
std::optional<std::uint64_t> CompletedIoFromStat(const std::string& text);

class SysfsDiskActivity final : public DiskActivity {
public:
    explicit SysfsDiskActivity(std::filesystem::path sysBlock = "/sys/block");
    DiskActivitySample sample(int driveNumber) override;

private:
    Rotation rotationOf(const std::string& name);

    std::filesystem::path m_sysBlock;
    // Per kernel name: whether a disk spins does not change while it is there, and finding out
    // costs a path resolution and a file read, at every poll otherwise.
    std::map<std::string, Rotation> m_rotation;
};

} // namespace tovalin
