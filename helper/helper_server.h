// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What tovalin-helper does for as long as its input stays open: it takes a request of the
// door's (door_protocol.h), checks it against what its mode lets through (door_permits.h),
// makes the one exchange with the device and answers with what came back, undecoded. One
// request at a time; an exchange that takes longer than the time limit is answered as failed,
// and the helper goes on serving the other drives.

#include "door_permits.h"
#include "platform/linux/device_door.h"

#include <chrono>
#include <functional>
#include <ostream>
#include <string>

namespace tovalin {

struct HelperDrives {
    DeviceDoor& door;
    // Why drive `driveNumber` must not be opened, or empty when it may.
    std::function<std::string(int driveNumber)> refusal;
    HelperMode mode = HelperMode::Read;
};

inline constexpr std::chrono::seconds kHelperTimeLimit{20};
// The most devices open at once: a window opens one per drive it reads at a time.
inline constexpr std::size_t kMostOpenDevices = 64;

// Serves the requests read from `in` on `out`. Returns 0 when `in` closes between requests;
// 2 for a request that is malformed, cut short or cannot be answered, after saying why on
// `errors`. The process ignores SIGPIPE, so an `out` whose reader has gone ends it with 2 too.
int ServeRequests(int in, int out, HelperDrives drives, std::chrono::milliseconds limit,
                  std::ostream& errors);

} // namespace tovalin
