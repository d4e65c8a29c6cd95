// SPDX-License-Identifier: GPL-3.0-or-later
#include "kernel_disk_size.h"

#include "block_devices.h"
#include "drive/fixed_disk_size.h"
#include "unique_fd.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

namespace tovalin {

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
    const auto name = DriveName(driveNumber);
    if (!name) {
        return nullptr;
    }
    const UniqueFd fd(::open(("/dev/" + *name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    const auto bytes = fd.valid() ? KernelDiskBytes(fd.get()) : std::nullopt;
    return bytes ? std::make_unique<FixedDiskSize>(*bytes) : nullptr;
}

} // namespace tovalin
