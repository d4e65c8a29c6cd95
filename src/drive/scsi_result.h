// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Turns what a read of a SAS/SCSI disk decoded into the same TSmartResult that an ATA read
// fills, so the rest of the program needs to know nothing of SCSI.

#include "scsi_drive_pages.h"
#include "smart_result.h"

#include <string_view>

namespace tovalin {

// Slot names of the fields judged by ScsiHealth's findings.
inline constexpr std::string_view kScsiInformationalExceptionName = "Informational Exception";
inline constexpr std::string_view kScsiGrownDefectsName = "Grown Defects";

// The model is the vendor and product, the serial the unit serial number, the firmware the
// revision, TotalBytes the capacity. One attribute slot per field the drive reported, in page
// order; the informational exception (ASC << 8 | ASCQ) is "Failing Now" when it reports one, the
// uncorrected read, write and verify errors and the grown defects are "Warning" above 0 (the
// findings of JudgeScsiHealth), those are "OK" otherwise and every other field only informs
// ("Always passes"). Temperature comes from the temperature page, else environmental
// reporting, else the informational exceptions page; ReallocatedSectors is the grown defect
// count; HoursRunning the whole hours of the background scan results' power-on minutes; the
// verdict is the drive's own (JudgeScsiHealth). DeviceNumber 0.
void FillScsiSmartResult(const ScsiDrivePages& pages, TSmartResult& result);

} // namespace tovalin
