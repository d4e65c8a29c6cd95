// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "drive_io.h"
#include "smart_result.h"

#include <string>

namespace tovalin {

// Reads physical drive `driveNumber`: identifies it, reads its attribute and threshold
// sectors (for an NVMe drive: Identify Controller and the SMART / Health log), and fills
// `result` whole. Returns true when one device's three sectors were read and its table
// walked (for NVMe: when both answered). `errorText` holds the most recent failure met, which may
// be set also when the result is true. Never throws: an exception inside the read becomes a "SMART
// Failed - " text and a false result.
bool ReadSmartResult(DriveIo& io, int driveNumber, TSmartResult& result, std::string& errorText);

} // namespace tovalin
