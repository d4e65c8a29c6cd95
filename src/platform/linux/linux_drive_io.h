// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Physical drives on Linux: drive n is the n-th whole disk under /sys/block, opened
// read-only, and the five ATA commands of the drive layer go to it with SG_IO as ATA
// PASS-THROUGH(16).
// This reaches SATA and PATA disks behind libata and SATA disks behind USB bridges that
// speak SAT. One handle is one ATA device, so its device map is bit 0.
// An NVMe namespace is an NVMe drive: its controller gets the two NVMe admin commands
// through the kernel's admin pass-through, and never an ATA command. A SAS/SCSI disk
// (scsi_disk.h) gets the drive layer's SCSI commands with SG_IO, and never an ATA command.

#include "drive/drive_io.h"

#include <filesystem>
#include <optional>
#include <string>

namespace tovalin {

class LinuxDriveIo final : public DriveIo {
public:
    explicit LinuxDriveIo(std::filesystem::path sysBlock = "/sys/block",
                          std::filesystem::path devices = "/dev");

    std::unique_ptr<DriveHandle> open(int driveNumber, IoStatus& status) override;
    DriveKind driveKind(int driveNumber) const override;
    std::unique_ptr<NvmeHandle> openNvme(int driveNumber, IoStatus& status) override;
    std::unique_ptr<ScsiHandle> openScsi(int driveNumber, IoStatus& status) override;

    // "/dev/sda" for the drive's number, or nothing when there is no such drive.
    std::optional<std::filesystem::path> devicePath(int driveNumber) const;

private:
    std::filesystem::path m_sysBlock;
    std::filesystem::path m_devices;
};

// How long one command may take before the kernel gives up on it.
inline constexpr unsigned kSatCommandTimeoutMs = 15000;

} // namespace tovalin
