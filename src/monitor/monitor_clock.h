// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>

namespace tovalin {

// The monitor's own sense of time for intervals (idle reads, repeated problems): steady, so a
// change of the wall clock neither hastens nor holds them, and replaceable in tests.
using MonitorClock = std::chrono::steady_clock;

} // namespace tovalin
