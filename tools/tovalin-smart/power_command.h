// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "drive/drive_io.h"

namespace tovalin {

// `tovalin-smart power N`: asks drive N its power mode with CHECK POWER MODE, the question that
// never spins a drive up, and prints the answer as JSON with the commands it sent. Returns the
// exit status: 0 when the drive answered, 1 when it did not.
int RunPowerQuestion(DriveIo& drives, int driveNumber);

} // namespace tovalin
