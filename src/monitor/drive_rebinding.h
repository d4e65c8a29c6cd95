// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "drive_detection.h"
#include "monitor_context.h"

#include <map>

namespace tovalin {

// Binds the rows anew once every drive number was detected again (`found`: the numbers with a
// listed drive, of `driveCount`). Each row goes to the number its own disk has now, with what
// the monitor remembers of it; a row whose disk is not found keeps its place but no drive, and
// shows nothing read rather than another disk's data, and has its driveNumber -1. A disk found
// that no row is bound to gets no row here (MonitorEngine lists it, as detection does).
void RebindRows(MonitorContext& context, int driveCount, const std::map<int, DetectedDrive>& found);

} // namespace tovalin
