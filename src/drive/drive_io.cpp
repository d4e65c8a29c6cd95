// SPDX-License-Identifier: GPL-3.0-or-later
#include "drive_io.h"

#include "nvme_handle.h"
#include "scsi_handle.h"

namespace tovalin {

// Supplies the defaults for a DriveIo that implements only open(): the power-mode and log variants
// fall back to the plain open calls, and every drive counts as ATA.
std::unique_ptr<DriveHandle> DriveIo::openForPowerMode(int driveNumber, IoStatus& status)
{
    return open(driveNumber, status);
}

DriveKind DriveIo::driveKind(int) const
{
    return DriveKind::Ata;
}

std::unique_ptr<NvmeHandle> DriveIo::openNvme(int, IoStatus& status)
{
    // A null handle needs a failed status beside it: ReadNvmeLogs puts this text into its error
    // message.
    status = IoStatus::failure("NVMe drives are not reached on this platform");
    return nullptr;
}

std::unique_ptr<ScsiHandle> DriveIo::openScsi(int, IoStatus& status)
{
    status = IoStatus::failure("SAS/SCSI drives are not reached on this platform");
    return nullptr;
}

std::unique_ptr<DriveHandle> DriveIo::openForLogs(int driveNumber, IoStatus& status)
{
    return open(driveNumber, status);
}

std::unique_ptr<NvmeHandle> DriveIo::openNvmeForLogs(int driveNumber, IoStatus& status)
{
    return openNvme(driveNumber, status);
}

} // namespace tovalin
