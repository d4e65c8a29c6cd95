// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "drive_io.h"

#include <cstdint>
#include <string>

namespace tovalin {

// Identifies physical drive `driveNumber` by the first of its devices that answers
// IDENTIFY: model, serial and total bytes. Returns true when a device answered.
// Unlike ReadSmartResult it does not turn exceptions into text: they reach the caller,
// after the drive has been closed.
bool GetDriveIdentity(DriveIo& io, int driveNumber, std::string& errorText, std::string& model,
                      std::string& serial, std::int64_t& totalBytes);

} // namespace tovalin
