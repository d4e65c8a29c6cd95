// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Physical drives on Linux: drive n is the n-th whole disk under /sys/block, and the ATA
// commands of the drive layer go to it as ATA PASS-THROUGH(16) through a door (device_door.h):
// this process's own system calls, or tovalin-helper's.
// This reaches SATA and PATA disks behind libata and SATA disks behind USB bridges that
// speak SAT. One handle is one ATA device, so its device map is bit 0.
// An NVMe namespace is an NVMe drive: its controller gets the NVMe admin commands, and never
// an ATA command. A SAS/SCSI disk (scsi_disk.h) gets the drive layer's SCSI commands, and never
// an ATA command.

#include "device_door.h"
#include "drive/drive_io.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tovalin {

class LinuxDriveIo final : public DriveIo {
public:
    // The drives through this process's own system calls.
    explicit LinuxDriveIo(std::filesystem::path sysBlock = "/sys/block",
                          std::filesystem::path devices = "/dev");
    // The drives through `door`; the kinds and names of drives come from `sysBlock`.
    explicit LinuxDriveIo(std::shared_ptr<DeviceDoor> door,
                          std::filesystem::path sysBlock = "/sys/block");

    std::unique_ptr<DriveHandle> open(int driveNumber, IoStatus& status) override;
    DriveKind driveKind(int driveNumber) const override;
    std::unique_ptr<NvmeHandle> openNvme(int driveNumber, IoStatus& status) override;
    std::unique_ptr<ScsiHandle> openScsi(int driveNumber, IoStatus& status) override;

    // "/dev/sda" for the drive's number, or nothing when there is no such drive.
    std::optional<std::filesystem::path> devicePath(int driveNumber) const;

private:
    std::shared_ptr<DeviceDoor> m_door;
    std::filesystem::path m_sysBlock;
    std::filesystem::path m_devices = "/dev";
};

} // namespace tovalin
