// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reading an NVMe drive: Identify Controller, then the SMART / Health log, decoded into a
// TSmartResult. ReadSmartResult comes here for every drive that is an NVMe drive.

#include "drive_io.h"
#include "smart_result.h"

#include <string>

namespace tovalin {

// Fills the identity of `result` from Identify Controller. Returns false, with the failure
// in `errorText`, when the drive cannot be opened or does not answer.
bool ReadNvmeIdentity(DriveIo& io, int driveNumber, TSmartResult& result, std::string& errorText);

// Identity and health log: true when both answered and the log was decoded. A log that
// cannot be read leaves the identity in place and no attribute slots. `result` must come
// in reset; exceptions pass to the caller.
bool ReadNvmeSmartResult(DriveIo& io, int driveNumber, TSmartResult& result,
                         std::string& errorText);

} // namespace tovalin
