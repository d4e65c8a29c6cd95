// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "drive/drive_logs.h"

#include <string>

namespace tovalin {

// A read of a drive's logs as one JSON object (see docs/tovalin-smart.md).
std::string DriveLogsJson(const DriveLogs& logs);

} // namespace tovalin
