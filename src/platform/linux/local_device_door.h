// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The door to the drives through this process's own system calls: drive n is the n-th whole
// disk under /sys/block, opened read-only from /dev; SCSI commands go to it with SG_IO, NVMe
// admin commands to its controller's device with the kernel's admin pass-through, and its size
// comes from BLKGETSIZE64. Only a process with the rights to the devices gets past open().

#include "device_door.h"

#include <filesystem>

namespace tovalin {

class LocalDeviceDoor final : public DeviceDoor {
public:
    explicit LocalDeviceDoor(std::filesystem::path sysBlock = "/sys/block",
                             std::filesystem::path devices = "/dev");

    std::unique_ptr<DoorHandle> open(int driveNumber, DoorKind kind, IoStatus& status) override;
    std::optional<std::int64_t> diskBytes(int driveNumber) override;

private:
    std::filesystem::path m_sysBlock;
    std::filesystem::path m_devices;
};

} // namespace tovalin
