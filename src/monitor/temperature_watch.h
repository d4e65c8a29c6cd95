// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "monitor_context.h"

namespace tovalin {

// The temperature check for drive `driveNumber` at `temperature`: reloads the stored limits of
// the watched drives and, when this drive is above its limit, carries out its temperature
// action. Each drive is compared only with its own temperature. True when an action was
// carried out for the drive: a pop-up shown, a shutdown or restart asked for, a mail started
// with complete mail settings. Not watched, no limit or action, "Never show message", or a
// mail that cannot go out yet all give false, so the alarm is still due.
bool SmartTemperature(MonitorContext& context, int driveNumber, int temperature);

} // namespace tovalin
