// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An open NVMe controller (or namespace) device on Linux, sending the two admin commands
// through the kernel's admin pass-through.

#include "drive/nvme_handle.h"
#include "unique_fd.h"

namespace tovalin {

class NvmeAdminHandle final : public NvmeHandle {
public:
    explicit NvmeAdminHandle(UniqueFd fd) : m_fd(std::move(fd)) {}

    IoStatus identifyController(std::span<std::uint8_t, kNvmeIdentifySize> out) override;
    IoStatus readSmartLog(std::span<std::uint8_t, kNvmeSmartLogSize> out) override;
    IoStatus readErrorLog(std::span<std::uint8_t> out) override;

private:
    UniqueFd m_fd;
};

} // namespace tovalin
