// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Physical drives on Windows: drive N is "\\.\PhysicalDriveN". An NVMe drive (by the bus type of
// its device descriptor) is read through storage property queries; every other drive gets the
// ATA commands of the drive layer (windows_ata_handle.h). All calls go through the seam of
// win32_drive_api.h.

#include "drive/drive_count.h"
#include "drive/drive_io.h"
#include "drive/drive_model_lookup.h"
#include "storage_requests.h"
#include "win32_drive_api.h"

#include <optional>

namespace tovalin {

class WindowsDriveIo final : public DriveIo, public DriveModelLookup, public DriveCount {
public:
    explicit WindowsDriveIo(Win32DriveApi& api) : m_api(api) {}

    std::unique_ptr<DriveHandle> open(int driveNumber, IoStatus& status) override;
    DriveKind driveKind(int driveNumber) const override;
    std::unique_ptr<NvmeHandle> openNvme(int driveNumber, IoStatus& status) override;

    // The vendor and product texts of the device descriptor, as one text.
    std::string GetDriveModel(int driveNumber) override;
    // Drive numbers run to the last one Windows knows: one it refuses to open (access denied)
    // is there all the same.
    int driveCount() override;

    // The device descriptor of drive `driveNumber`, when the drive opens and answers.
    std::optional<DeviceDescriptor> descriptor(int driveNumber) const;

private:
    std::unique_ptr<Win32Device> openDevice(int driveNumber, IoStatus& status) const;

    Win32DriveApi& m_api;
};

// "PhysicalDrive0": the name a read reports for drive 0.
std::string PhysicalDriveName(int driveNumber);

// How far driveCount() looks for drives.
inline constexpr int kMaxPhysicalDrives = 64;

} // namespace tovalin
