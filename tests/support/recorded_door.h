// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The door to drives that answer as recorded, for tests: each exchange is turned back into the
// drive layer's call it carries, and the drive's answer into what the kernel would have said
// (an ATA command's registers in ATA PASS-THROUGH sense data, a SCSI command's status and
// sense). So the window's side and tovalin-helper's loop run over recorded drives exactly as
// over the machine's.

#include "drive/disk_size_io.h"
#include "drive/drive_io.h"
#include "platform/linux/device_door.h"

namespace tovalin::testing {

class RecordedDoor final : public DeviceDoor {
public:
    RecordedDoor(DriveIo& drives, DiskOpener& disks) : m_drives(drives), m_disks(disks) {}

    std::unique_ptr<DoorHandle> open(int driveNumber, DoorKind kind, IoStatus& status) override;
    std::optional<std::int64_t> diskBytes(int driveNumber) override;

private:
    DriveIo& m_drives;
    DiskOpener& m_disks;
};

} // namespace tovalin::testing
