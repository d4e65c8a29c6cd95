// SPDX-License-Identifier: GPL-3.0-or-later
#include "linux_drive_io.h"

#include "block_devices.h"
#include "device_open.h"
#include "drive/ata_task_file.h"
#include "drive/command_records.h"
#include "error_text.h"
#include "nvme_admin_handle.h"
#include "sat_command.h"
#include "scsi_disk.h"
#include "sg_scsi_handle.h"
#include "unique_fd.h"

#include <cerrno>
#include <sys/stat.h>

namespace tovalin {

namespace {

AtaReply Failed(int errorNumber, AtaFault fault = AtaFault::None,
                std::optional<AtaRegisters> registers = std::nullopt)
{
    return {IoStatus::failure(ErrnoText(errorNumber)), fault, registers};
}

class SgHandle final : public DriveHandle {
public:
    SgHandle(UniqueFd fd, std::string name) : m_fd(std::move(fd)), m_name(std::move(name)) {}

    std::string deviceName() const override { return m_name; }

    AtaReply execute(const AtaRequest& request, std::span<std::uint8_t> data) override
    {
        // Only the commands of the drive layer's list reach the drive, each with its own
        // direction; each of them reads, or switches S.M.A.R.T. on, or asks the power mode.
        // One handle is one device, device 0.
        const std::optional<AtaCommand> command = PermittedAtaCommand(request.registers);
        if (!command || TransferOf(*command) != request.transfer) {
            return Failed(EINVAL, AtaFault::Refused);
        }
        if (request.device != 0) {
            return Failed(ENODEV, AtaFault::NoSuchDevice);
        }
        if (request.transfer == AtaTransfer::DataIn && data.size() != kSectorSize) {
            return Failed(EINVAL, AtaFault::BadBuffer);
        }
        return SendAtaPassThrough(m_fd.get(), request.registers, request.transfer, data);
    }

private:
    UniqueFd m_fd;
    std::string m_name;
};

} // namespace

LinuxDriveIo::LinuxDriveIo(std::filesystem::path sysBlock, std::filesystem::path devices)
    : m_sysBlock(std::move(sysBlock)), m_devices(std::move(devices))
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
    const auto name = DriveName(driveNumber, m_sysBlock);
    if (!name) {
        status = IoStatus::failure(ErrnoText(ENOENT));
        return nullptr;
    }
    if (IsNvmeNamespaceName(*name) || IsScsiDisk(*name, m_sysBlock)) {
        // an NVMe drive or a SAS/SCSI disk takes no ATA command
        status = IoStatus::failure(ErrnoText(ENOTSUP));
        return nullptr;
    }
    UniqueFd fd = OpenDriveDevice(m_devices / *name, S_IFBLK, status);
    if (!fd.valid()) {
        return nullptr;
    }
    return std::make_unique<SgHandle>(std::move(fd), *name);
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
    const auto name = DriveName(driveNumber, m_sysBlock);
    if (!name) {
        status = IoStatus::failure(ErrnoText(ENOENT));
        return nullptr;
    }
    if (!IsNvmeNamespaceName(*name)) {
        status = IoStatus::failure(ErrnoText(ENOTSUP));
        return nullptr;
    }
    // The controller's own device; a namespace shared by several controllers passes the
    // commands on to one of them itself.
    const auto controller = NvmeControllerName(*name, m_sysBlock);
    UniqueFd fd = controller ? OpenDriveDevice(m_devices / *controller, S_IFCHR, status)
                             : OpenDriveDevice(m_devices / *name, S_IFBLK, status);
    if (!fd.valid()) {
        return nullptr;
    }
    return std::make_unique<NvmeAdminHandle>(std::move(fd), *name);
}

std::unique_ptr<ScsiHandle> LinuxDriveIo::openScsi(int driveNumber, IoStatus& status)
{
    const auto name = DriveName(driveNumber, m_sysBlock);
    if (!name) {
        status = IoStatus::failure(ErrnoText(ENOENT));
        return nullptr;
    }
    if (!IsScsiDisk(*name, m_sysBlock)) {
        status = IoStatus::failure(ErrnoText(ENOTSUP));
        return nullptr;
    }
    UniqueFd fd = OpenDriveDevice(m_devices / *name, S_IFBLK, status);
    if (!fd.valid()) {
        return nullptr;
    }
    return std::make_unique<SgScsiHandle>(std::move(fd), *name);
}

} // namespace tovalin
