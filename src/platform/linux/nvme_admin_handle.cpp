// SPDX-License-Identifier: GPL-3.0-or-later
#include "nvme_admin_handle.h"

#include "error_text.h"
#include "nvme_admin_command.h"

#include <cerrno>
#include <sys/ioctl.h>

namespace tovalin {

// Sends one admin command through the kernel's ioctl and turns its three-way answer into an
// IoStatus: negative is a system error told by errno, positive is the controller's own status,
// zero is success. The NvmeAdminHandle methods each build their command around the caller's buffer
// and pass it here, so the data is in that buffer once success comes back.
IoStatus SendNvmeAdmin(int fd, nvme_admin_cmd command)
{
    // The kernel writes the command's result back into the structure, which is why the function
    // works on its own copy.
    const int answer = ::ioctl(fd, NVME_IOCTL_ADMIN_CMD, &command);
    if (answer < 0) {
        return IoStatus::failure(ErrnoText(errno));
    }
    if (answer > 0) {
        return IoStatus::failure(NvmeStatusText(answer));
    }
    return IoStatus::success();
}

IoStatus NvmeAdminHandle::identifyController(std::span<std::uint8_t, kNvmeIdentifySize> out)
{
    return SendNvmeAdmin(m_fd.get(), IdentifyControllerCommand(out));
}

IoStatus NvmeAdminHandle::readSmartLog(std::span<std::uint8_t, kNvmeSmartLogSize> out)
{
    return SendNvmeAdmin(m_fd.get(), SmartLogCommand(out));
}

IoStatus NvmeAdminHandle::readErrorLog(std::span<std::uint8_t> out)
{
    // Only whole entries, and no more than the log read ever asks: nothing else reaches the
    // controller's transfer.
    if (out.empty() || out.size() % 64 != 0 || out.size() > kNvmeMaxErrorEntries * 64) {
        return IoStatus::failure(ErrnoText(EINVAL));
    }
    return SendNvmeAdmin(m_fd.get(), ErrorLogCommand(out));
}

IoStatus NvmeAdminHandle::readSelfTestLog(std::span<std::uint8_t, kNvmeSelfTestLogSize> out)
{
    return SendNvmeAdmin(m_fd.get(), SelfTestLogCommand(out));
}

} // namespace tovalin
