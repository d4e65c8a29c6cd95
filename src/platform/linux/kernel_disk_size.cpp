// SPDX-License-Identifier: GPL-3.0-or-later
#include "kernel_disk_size.h"

#include "drive/fixed_disk_size.h"

#include <linux/fs.h>
#include <sys/ioctl.h>

namespace tovalin {

// Asks the kernel for the byte count of an open block device. openDisk fetches that count once
// through the door and hands it on, so a zero size still gives an object.
std::optional<std::int64_t> KernelDiskBytes(int fd)
{
    std::uint64_t bytes = 0;
    if (::ioctl(fd, BLKGETSIZE64, &bytes) != 0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(bytes);
}

std::unique_ptr<DiskSizeIo> KernelDiskSizes::openDisk(int driveNumber)
{
    const auto bytes = m_door.diskBytes(driveNumber);
    return bytes ? std::make_unique<FixedDiskSize>(*bytes) : nullptr;
}

} // namespace tovalin
