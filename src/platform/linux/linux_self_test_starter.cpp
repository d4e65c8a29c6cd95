// SPDX-License-Identifier: GPL-3.0-or-later
#include "linux_self_test_starter.h"

#include "block_devices.h"
#include "error_text.h"
#include "local_device_door.h"
#include "sat_command.h"
#include "scsi_disk.h"

#include <cerrno>

namespace tovalin {

namespace {

// The device of drive `driveNumber` for `kind`, when it is still the disk `meant`, with its
// name noted in `started`; nothing, with `started` saying why, otherwise. The self-test helper
// is started by the first open, after an administrator's password, and the disks may be
// numbered anew meanwhile: a command then goes nowhere rather than to another disk.
std::unique_ptr<DoorHandle> OpenMeantDisk(DeviceDoor& door, int driveNumber, DoorKind kind,
                                          const std::string& meant, SelfTestStart& started)
{
    auto opened = door.open(driveNumber, kind, started.status);
    if (opened && opened->name() != meant) {
        started.status =
            IoStatus::failure("the disks were numbered anew meanwhile: the drive is " +
                              opened->name() + " now, not " + meant + "; no command was sent");
        return nullptr;
    }
    if (opened) {
        started.deviceName = opened->name();
    }
    return opened;
}

} // namespace

LinuxSelfTestStarter::LinuxSelfTestStarter()
    : LinuxSelfTestStarter(std::make_shared<LocalDeviceDoor>())
{
}

LinuxSelfTestStarter::LinuxSelfTestStarter(std::shared_ptr<DeviceDoor> door,
                                           std::filesystem::path sysBlock)
    : m_door(std::move(door)), m_sysBlock(std::move(sysBlock))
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
        if (const auto door = OpenMeantDisk(*m_door, driveNumber, DoorKind::Nvme, *name, started)) {
            started.status = door->nvmeAdmin(NvmeAdminKind::DeviceSelfTest, *code, {});
        }
        return started;
    }
    if (IsScsiDisk(*name, m_sysBlock)) {
        // A SAS/SCSI disk takes no ATA command, and its own self-test (SEND DIAGNOSTIC) is not
        // among the commands this program sends.
        started.status = IoStatus::failure(ErrnoText(ENOTSUP));
        return started;
    }
    const auto door = OpenMeantDisk(*m_door, driveNumber, DoorKind::Ata, *name, started);
    if (!door) {
        return started;
    }
    // The registers are built here and checked against the list once more, as every other
    // command is before it reaches a drive.
    const AtaTaskFile registers = SelfTestTaskFile(kind, 0);
    if (PermittedSelfTest(registers) != kind) {
        started.status = IoStatus::failure(ErrnoText(EINVAL));
        return started;
    }
    started.status = SendAtaPassThrough(*door, registers, AtaTransfer::None, {}).status;
    return started;
}

} // namespace tovalin
