// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Which sd disks are SAS/SCSI disks to be read with SCSI commands rather than ATA commands
// through ATA PASS-THROUGH. Told from sysfs alone, which needs no rights and sends the disk
// nothing.

#include <filesystem>
#include <string>

namespace tovalin {

// Whether disk `name` (an sd disk) is a SCSI disk that does not speak ATA: its SCSI device has
// a vendor that is not "ATA" (libata and SAS controllers name every ATA disk's vendor "ATA"),
// and its device path runs through neither an ATA port (ataN) nor USB, whose bridges to ATA
// disks are reached with ATA PASS-THROUGH as before. A disk whose sysfs cannot be read is not
// one, so it keeps the ATA read.
bool IsScsiDisk(const std::string& name, const std::filesystem::path& sysBlock = "/sys/block");

} // namespace tovalin
