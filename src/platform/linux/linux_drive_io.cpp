// SPDX-License-Identifier: GPL-3.0-or-later
#include "linux_drive_io.h"

#include "block_devices.h"
#include "drive/ata_task_file.h"
#include "drive/command_records.h"
#include "error_text.h"
#include "local_device_door.h"
#include "nvme_admin_handle.h"
#include "sat_command.h"
#include "scsi_disk.h"
#include "sg_scsi_handle.h"

#include <cerrno>

namespace tovalin {

namespace {

// Routes a drive number to the kind of handle its commands need. driveKind sorts the drive by its
// kernel name and by sysfs, while open, openNvme and openScsi each ask the door for a device of
// the matching kind and wrap what it returns. The door is given status to report through, and a
// null from it is passed on as null. ATA requests must then pass the checks in SgHandle::execute
// before SendAtaPassThrough gets them.
AtaReply Failed(int errorNumber, AtaFault fault)
{
    return {IoStatus::failure(ErrnoText(errorNumber)), fault, std::nullopt};
}

class SgHandle final : public DriveHandle {
public:
    explicit SgHandle(std::unique_ptr<DoorHandle> door) : m_door(std::move(door)) {}

    std::string deviceName() const override { return m_door->name(); }

    AtaReply execute(const AtaRequest& request, std::span<std::uint8_t> data) override
    {
        // Only the commands of the drive layer's list reach the drive, each with its own
        // direction; each of them reads, or switches S.M.A.R.T. on, or asks the power mode.
        // One handle is one device, device 0.
        const std::optional<AtaCommand> command = PermittedAtaCommand(request.registers);
        // The direction has to match as well: a listed command that reads a sector but is
        // requested with AtaTransfer::None is refused here, before the buffer is looked at.
        if (!command || TransferOf(*command) != request.transfer) {
            return Failed(EINVAL, AtaFault::Refused);
        }
        if (request.device != 0) {
            return Failed(ENODEV, AtaFault::NoSuchDevice);
        }
        // A DataIn command needs a buffer of exactly one sector, neither shorter nor longer. For
        // other transfers the size is not checked.
        if (request.transfer == AtaTransfer::DataIn && data.size() != kSectorSize) {
            return Failed(EINVAL, AtaFault::BadBuffer);
        }
        return SendAtaPassThrough(*m_door, request.registers, request.transfer, data);
    }

private:
    std::unique_ptr<DoorHandle> m_door;
};

} // namespace

// The door gets copies of both paths before they are moved into the members. This relies on m_door
// being declared first in the class; were it declared last, the door would be built from
// moved-from paths.
LinuxDriveIo::LinuxDriveIo(std::filesystem::path sysBlock, std::filesystem::path devices)
    : m_door(std::make_shared<LocalDeviceDoor>(sysBlock, devices)), m_sysBlock(std::move(sysBlock)),
      m_devices(std::move(devices))
{
}

// m_devices keeps its default of /dev here, so devicePath names nodes there whatever the door
// opens.
LinuxDriveIo::LinuxDriveIo(std::shared_ptr<DeviceDoor> door, std::filesystem::path sysBlock)
    : m_door(std::move(door)), m_sysBlock(std::move(sysBlock))
{
}

std::optional<std::filesystem::path> LinuxDriveIo::devicePath(int driveNumber) const
{
    const auto name = DriveName(driveNumber, m_sysBlock);
    if (!name) {
        return std::nullopt;
    }
    return m_devices / *name;
}

std::unique_ptr<DriveHandle> LinuxDriveIo::open(int driveNumber, IoStatus& status)
{
    auto door = m_door->open(driveNumber, DoorKind::Ata, status);
    return door ? std::make_unique<SgHandle>(std::move(door)) : nullptr;
}

DriveKind LinuxDriveIo::driveKind(int driveNumber) const
{
    const auto name = DriveName(driveNumber, m_sysBlock);
    if (!name) {
        return DriveKind::Ata; // no such drive: the ATA read reports it
    }
    if (IsNvmeNamespaceName(*name)) {
        return DriveKind::Nvme;
    }
    return IsScsiDisk(*name, m_sysBlock) ? DriveKind::Scsi : DriveKind::Ata;
}

std::unique_ptr<NvmeHandle> LinuxDriveIo::openNvme(int driveNumber, IoStatus& status)
{
    auto door = m_door->open(driveNumber, DoorKind::Nvme, status);
    return door ? std::make_unique<NvmeAdminHandle>(std::move(door)) : nullptr;
}

std::unique_ptr<ScsiHandle> LinuxDriveIo::openScsi(int driveNumber, IoStatus& status)
{
    auto door = m_door->open(driveNumber, DoorKind::Scsi, status);
    return door ? std::make_unique<SgScsiHandle>(std::move(door)) : nullptr;
}

} // namespace tovalin
