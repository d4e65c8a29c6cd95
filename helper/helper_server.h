// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What tovalin-helper does for as long as its input stays open: it takes a request (what to
// read and which drive, nothing more), runs that read's commands on the drive, noting every
// step, and answers with the transcript. A helper started for self-tests serves only those. One
// request at a time; a read that takes longer than the time limit is answered as a failed read, and
// the helper goes on serving the other drives.

#include "drive/disk_size_io.h"
#include "drive/drive_io.h"
#include "drive/self_test_starter.h"

#include <chrono>
#include <functional>
#include <ostream>
#include <string>

namespace tovalin {

struct HelperDrives {
    DriveIo& drives;
    DiskOpener& disks;
    // Why drive `driveNumber` must not be read, or empty when it may.
    std::function<std::string(int driveNumber)> refusal;
    // Set for a helper started for self-tests: it serves self-test requests and nothing else.
    // A reading helper has none, and refuses them: the right to read is not the right to test.
    SelfTestStarter* selfTests = nullptr;
};

inline constexpr std::chrono::seconds kHelperTimeLimit{20};

// Serves the requests read from `in` on `out`. Returns 0 when `in` closes between requests;
// 2 for a request that is malformed, cut short or cannot be answered, after saying why on
// `errors`. The process ignores SIGPIPE, so an `out` whose reader has gone ends it with 2 too.
int ServeRequests(int in, int out, HelperDrives drives, std::chrono::milliseconds limit,
                  std::ostream& errors);

} // namespace tovalin
