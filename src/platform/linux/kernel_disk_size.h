// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The kernel's size of a disk in bytes (BLKGETSIZE64): all that tovalin-helper tells of a disk.
// Nothing beyond it is probed, so no sector of a disk is ever read for a size answered here.

#include "drive/disk_size_io.h"

#include <cstdint>
#include <optional>

namespace tovalin {

// The size of the block device open on `fd`; nothing when the kernel does not tell it.
std::optional<std::int64_t> KernelDiskBytes(int fd);

// The machine's drives as /sys/block numbers them, opened under /dev.
class KernelDiskSizes final : public DiskOpener {
public:
    // The drive's size as its first question's answer; null when the drive cannot be opened
    // or the kernel does not tell its size.
    std::unique_ptr<DiskSizeIo> openDisk(int driveNumber) override;
};

} // namespace tovalin
