// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows_drive_io.h"

#include "drive/control_codes.h"
#include "system_message.h"
#include "windows_ata_handle.h"
#include "windows_nvme_handle.h"

#include <windows.h>

namespace tovalin {

// Finds, identifies and opens physical drives by number. open, openNvme and descriptor go through
// openDevice, while driveCount probes the API itself. driveKind takes the bus type and
// GetDriveModel the texts from a descriptor, which opens the drive anew each time and closes it
// again. open and openNvme instead move the device into the handle they return. Neither checks the
// kind of drive, which is what driveKind is for.
std::string PhysicalDriveName(int driveNumber)
{
    return "PhysicalDrive" + std::to_string(driveNumber);
}

std::unique_ptr<Win32Device> WindowsDriveIo::openDevice(int driveNumber, IoStatus& status) const
{
    // A negative number skips the API call, so this starting value supplies its failure message.
    std::uint32_t error = ERROR_FILE_NOT_FOUND;
    auto device = driveNumber < 0 ? nullptr : m_api.openPhysicalDrive(driveNumber, error);
    status = device ? IoStatus::success() : IoStatus::failure(SystemMessage(error));
    return device;
}

std::unique_ptr<DriveHandle> WindowsDriveIo::open(int driveNumber, IoStatus& status)
{
    auto device = openDevice(driveNumber, status);
    if (!device) {
        return nullptr;
    }
    std::array<std::uint8_t, GETVERSIONOUTPARAMS::kSize> answer{};
    const Win32Result result = device->control(SMART_GET_VERSION, {}, answer);
    std::optional<GETVERSIONOUTPARAMS> version;
    // A failed or short answer is no error for open: `version` stays empty and the ATA handle then
    // sends every command as pass-through.
    if (result.ok && result.bytesReturned >= GETVERSIONOUTPARAMS::kSize) {
        version = GETVERSIONOUTPARAMS::fromBytes(answer);
    }
    return std::make_unique<WindowsAtaHandle>(std::move(device), version,
                                              PhysicalDriveName(driveNumber));
}

std::optional<DeviceDescriptor> WindowsDriveIo::descriptor(int driveNumber) const
{
    IoStatus status;
    const auto device = openDevice(driveNumber, status);
    if (!device) {
        return std::nullopt;
    }
    const std::vector<std::uint8_t> query = DeviceDescriptorQuery();
    std::vector<std::uint8_t> answer(kDeviceDescriptorAnswerSize);
    const Win32Result result = device->control(kIoctlStorageQueryProperty, query, answer);
    if (!result.ok) {
        return std::nullopt;
    }
    // Cut to what the driver wrote, so the parser does not take the zero filling behind it for
    // descriptor data.
    answer.resize(std::min<std::size_t>(result.bytesReturned, answer.size()));
    return ParseDeviceDescriptor(answer);
}

DriveKind WindowsDriveIo::driveKind(int driveNumber) const
{
    const auto found = descriptor(driveNumber);
    // A drive that does not open or answer also counts as Ata, so that result does not prove the
    // drive exists.
    return found && found->busType == kBusTypeNvme ? DriveKind::Nvme : DriveKind::Ata;
}

std::unique_ptr<NvmeHandle> WindowsDriveIo::openNvme(int driveNumber, IoStatus& status)
{
    auto device = openDevice(driveNumber, status);
    if (!device) {
        return nullptr;
    }
    return std::make_unique<WindowsNvmeHandle>(std::move(device), PhysicalDriveName(driveNumber));
}

std::string WindowsDriveIo::GetDriveModel(int driveNumber)
{
    const auto found = descriptor(driveNumber);
    if (!found) {
        return {};
    }
    // ATA disks behind the port driver carry the vendor "ATA" in front of their own model text.
    if (found->vendor.empty() || found->vendor == "ATA") {
        return found->product;
    }
    return found->product.empty() ? found->vendor : found->vendor + " " + found->product;
}

int WindowsDriveIo::driveCount()
{
    int count = 0;
    for (int n = 0; n < kMaxPhysicalDrives; ++n) {
        std::uint32_t error = 0;
        const auto device = m_api.openPhysicalDrive(n, error);
        // A gap does not end the search: with drives 0 and 2 present and 1 missing, the result is
        // 3. It is the highest known number plus one, which can exceed the number of drives.
        if (device || (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)) {
            count = n + 1;
        }
    }
    return count;
}

} // namespace tovalin
