// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Self-tests on Linux: drive n as LinuxDriveIo numbers it. An ATA drive gets SMART EXECUTE
// OFF-LINE IMMEDIATE through SG_IO, an NVMe drive's controller the Device Self-test admin
// command; nothing else is sent.

#include "drive/self_test_starter.h"

#include <filesystem>

namespace tovalin {

class LinuxSelfTestStarter final : public SelfTestStarter {
public:
    explicit LinuxSelfTestStarter(std::filesystem::path sysBlock = "/sys/block",
                                  std::filesystem::path devices = "/dev");

    SelfTestStart start(int driveNumber, SelfTestKind kind) override;

private:
    std::filesystem::path m_sysBlock;
    std::filesystem::path m_devices;
};

} // namespace tovalin
