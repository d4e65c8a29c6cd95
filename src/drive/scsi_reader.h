// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reading a SAS/SCSI disk: the commands of WalkScsiRead (scsi_read_walk.h), their answers
// decoded. ReadSmartResult comes here for every drive that is a SAS/SCSI disk.

#include "drive_io.h"
#include "scsi_drive_pages.h"
#include "smart_result.h"

#include <string>

namespace tovalin {

// Sends the commands and decodes the answers into `pages`. Fails, with the failure in
// `errorText`, when the drive cannot be opened, its INQUIRY is not answered or decoded, or a
// command does not reach it; a command the drive refuses (CHECK CONDITION) leaves its page
// absent. Exceptions pass to the caller.
bool ReadScsiDrivePages(DriveIo& io, int driveNumber, ScsiDrivePages& pages,
                        std::string& deviceName, std::string& errorText);

// The read as a TSmartResult (scsi_result.h); `result` must come in reset.
bool ReadScsiSmartResult(DriveIo& io, int driveNumber, TSmartResult& result,
                         std::string& errorText);

} // namespace tovalin
