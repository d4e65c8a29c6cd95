#pragma once

#include "monitor_context.h"

namespace tovalin {

// The temperature check for drive `driveNumber` at `temperature`: reloads the stored limits of
// the watched drives and, when this drive is above its limit, carries out its temperature
// action. Each drive is compared only with its own temperature.
void SmartTemperature(MonitorContext& context, int driveNumber, int temperature);

} // namespace tovalin
