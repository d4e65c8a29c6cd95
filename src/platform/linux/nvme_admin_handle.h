// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An open NVMe controller (or namespace) device on Linux, sending the two admin commands
// through the kernel's admin pass-through.

#include "drive/nvme_handle.h"
#include "nvme_admin_command.h"
#include "unique_fd.h"

#include <string>

namespace tovalin {

// Sends one admin command. A negative return of the ioctl is the system's error; a positive one
// is the status the controller completed the command with.
IoStatus SendNvmeAdmin(int fd, nvme_admin_cmd command);

class NvmeAdminHandle final : public NvmeHandle {
public:
    NvmeAdminHandle(UniqueFd fd, std::string name) : m_fd(std::move(fd)), m_name(std::move(name)) {}

    IoStatus identifyController(std::span<std::uint8_t, kNvmeIdentifySize> out) override;
    IoStatus readSmartLog(std::span<std::uint8_t, kNvmeSmartLogSize> out) override;
    IoStatus readErrorLog(std::span<std::uint8_t> out) override;
    IoStatus readSelfTestLog(std::span<std::uint8_t, kNvmeSelfTestLogSize> out) override;
    std::string deviceName() const override { return m_name; }

private:
    UniqueFd m_fd;
    std::string m_name; // the namespace's kernel name, whichever device carries the commands
};

} // namespace tovalin
