// SPDX-License-Identifier: GPL-3.0-or-later
#include "linux_self_test_starter.h"

#include "block_devices.h"
#include "device_open.h"
#include "error_text.h"
#include "nvme_admin_command.h"
#include "nvme_admin_handle.h"
#include "sat_command.h"
#include "scsi_disk.h"

#include <cerrno>
#include <sys/stat.h>

namespace tovalin {

LinuxSelfTestStarter::LinuxSelfTestStarter(std::filesystem::path sysBlock,
                                           std::filesystem::path devices)
    : m_sysBlock(std::move(sysBlock)), m_devices(std::move(devices))
{
}

SelfTestStart LinuxSelfTestStarter::start(int driveNumber, SelfTestKind kind)
{
    SelfTestStart started;
    const auto name = DriveName(driveNumber, m_sysBlock);
    if (!name) {
        started.status = IoStatus::failure(ErrnoText(ENOENT));
        return started;
    }
    if (IsNvmeNamespaceName(*name)) {
        const auto code = NvmeSelfTestCode(kind);
        if (!code) {
            started.status = IoStatus::failure(ErrnoText(ENOTSUP)); // NVMe has no conveyance test
            return started;
        }
        const auto controller = NvmeControllerName(*name, m_sysBlock);
        const UniqueFd fd = controller
                                ? OpenDriveDevice(m_devices / *controller, S_IFCHR, started.status)
                                : OpenDriveDevice(m_devices / *name, S_IFBLK, started.status);
        if (fd.valid()) {
            started.deviceName = *name;
            started.status = SendNvmeAdmin(fd.get(), DeviceSelfTestCommand(*code));
        }
        return started;
    }
    if (IsScsiDisk(*name, m_sysBlock)) {
        // A SAS/SCSI disk takes no ATA command, and its own self-test (SEND DIAGNOSTIC) is not
        // among the commands this program sends.
        started.status = IoStatus::failure(ErrnoText(ENOTSUP));
        return started;
    }
    const UniqueFd fd = OpenDriveDevice(m_devices / *name, S_IFBLK, started.status);
    if (!fd.valid()) {
        return started;
    }
    started.deviceName = *name;
    // The registers are built here and checked against the list once more, as every other
    // command is before it reaches a drive.
    const AtaTaskFile registers = SelfTestTaskFile(kind, 0);
    if (PermittedSelfTest(registers) != kind) {
        started.status = IoStatus::failure(ErrnoText(EINVAL));
        return started;
    }
    started.status = SendAtaPassThrough(fd.get(), registers, AtaTransfer::None, {}).status;
    return started;
}

} // namespace tovalin
