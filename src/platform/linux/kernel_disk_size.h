// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The kernel's size of a disk in bytes (BLKGETSIZE64): all that tovalin-helper tells of a disk.
// Nothing beyond it is probed, so no sector of a disk is ever read for a size answered here.

#include "device_door.h"
#include "drive/disk_size_io.h"

#include <cstdint>
#include <optional>

namespace tovalin {

// The size of the block device open on `fd`; nothing when the kernel does not tell it.
std::optional<std::int64_t> KernelDiskBytes(int fd);

// The drives' sizes through a door: the kernel's byte count alone.
class KernelDiskSizes final : public DiskOpener {
public:
    explicit KernelDiskSizes(DeviceDoor& door) : m_door(door) {}
    // The drive's size as its first question's answer; null when the drive cannot be opened
    // or the kernel does not tell its size.
    std::unique_ptr<DiskSizeIo> openDisk(int driveNumber) override;

private:
    DeviceDoor& m_door;
};

} // namespace tovalin
