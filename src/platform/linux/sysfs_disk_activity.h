#pragma once

// Disk activity from sysfs: /sys/block/NAME/stat for the completed I/O, queue/rotational for
// the spinning. Both are readable without rights, so the window tells idle disks itself and
// asks the helper only for the reads it decides to make.

#include "drive/disk_activity.h"

#include <filesystem>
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
    std::filesystem::path m_sysBlock;
};

} // namespace tovalin
