// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Self-tests on Linux: drive n as LinuxDriveIo numbers it. An ATA drive gets SMART EXECUTE
// OFF-LINE IMMEDIATE through SG_IO, an NVMe drive's controller the Device Self-test admin
// command; nothing else is sent.

#include "device_door.h"
#include "drive/self_test_starter.h"

#include <filesystem>
#include <memory>

namespace tovalin {

class LinuxSelfTestStarter final : public SelfTestStarter {
public:
    // Through this process's own system calls.
    LinuxSelfTestStarter();
    // Through `door`; the kinds of drives come from `sysBlock`.
    explicit LinuxSelfTestStarter(std::shared_ptr<DeviceDoor> door,
                                  std::filesystem::path sysBlock = "/sys/block");

    SelfTestStart start(int driveNumber, SelfTestKind kind) override;

private:
    std::shared_ptr<DeviceDoor> m_door;
    std::filesystem::path m_sysBlock;
};

} // namespace tovalin
