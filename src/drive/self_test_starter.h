// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The door through which a drive is asked to start (or stop) one of its own self-tests; apart
// from DriveIo, so that whatever reads the drives holds no means to send these commands.

#include "drive_io.h"
#include "self_test_command.h"

#include <string>

namespace tovalin {

struct SelfTestStart {
    // Whether the drive took the command; else why not (the system's or the drive's text).
    IoStatus status;
    // The platform's name of the device that was sent the command ("sdb"), empty where there is
    // none: the caller checks it is the drive it meant.
    std::string deviceName;
};

class SelfTestStarter {
public:
    virtual ~SelfTestStarter() = default;
    virtual SelfTestStart start(int driveNumber, SelfTestKind kind) = 0;
};

} // namespace tovalin
