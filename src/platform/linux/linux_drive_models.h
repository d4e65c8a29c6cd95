// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Model texts of Linux drives. For an ATA disk this is the full IDENTIFY model, as the
// drive reports it, not the 16-character SCSI translation that sysfs shows.

#include "drive/drive_io.h"
#include "drive/drive_model_lookup.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tovalin {

class LinuxDriveModels final : public DriveModelLookup {
public:
    using PropertySource = std::function<std::optional<std::string>(const std::string& kernelName,
                                                                    const char* property)>;

    // `drives` answers IDENTIFY when neither udev nor sysfs has the IDENTIFY data.
    explicit LinuxDriveModels(DriveIo& drives, std::filesystem::path sysBlock = "/sys/block",
                              PropertySource udev = {});

    // In order: udev's ID_MODEL_ENC; the IDENTIFY data of the ATA Information VPD page
    // (sysfs device/vpd_pg89); IDENTIFY (Identify Controller for an NVMe drive) from the
    // drive; sysfs device/model (an NVMe namespace's device is its controller). Trimmed.
    std::string GetDriveModel(int driveNumber) override;

private:
    std::optional<std::string> modelFromVpd(const std::string& name) const;
    std::optional<std::string> modelFromDrive(int driveNumber) const;
    std::optional<std::string> modelFromSysfs(const std::string& name) const;

    DriveIo& m_drives;
    std::filesystem::path m_sysBlock;
    PropertySource m_udev;
};

} // namespace tovalin
