// SPDX-License-Identifier: GPL-3.0-or-later
#include "local_device_door.h"

#include "block_devices.h"
#include "device_open.h"
#include "error_text.h"
#include "kernel_disk_size.h"
#include "nvme_admin_command.h"
#include "scsi_disk.h"
#include "sg_io.h"
#include "unique_fd.h"

#include <cerrno>
#include <sys/ioctl.h>
#include <sys/stat.h>

namespace tovalin {

namespace {

// Sends one admin command. A negative return of the ioctl is the system's error; a positive one
// is the status the controller completed the command with.
IoStatus SendNvmeAdmin(int fd, nvme_admin_cmd command)
{
    // The ioctl writes the command's result back into the structure, so it works on this
    // function's own copy.
    const int answer = ::ioctl(fd, NVME_IOCTL_ADMIN_CMD, &command);
    if (answer < 0) {
        return IoStatus::failure(ErrnoText(errno));
    }
    if (answer > 0) {
        return IoStatus::failure(NvmeStatusText(answer));
    }
    return IoStatus::success();
}

// Owns the open device: the descriptor was moved in and stays with the handle, and both kinds of
// command go out through it.
class LocalDoorHandle final : public DoorHandle {
public:
    LocalDoorHandle(UniqueFd fd, std::string name) : m_fd(std::move(fd)), m_name(std::move(name)) {}

    std::string name() const override { return m_name; }

    SgIoAnswer sgIo(std::span<const std::uint8_t> cdb, std::span<std::uint8_t> dataIn,
                    std::span<std::uint8_t> sense) override
    {
        return SendSgIo(m_fd.get(), cdb, dataIn, sense, kSatCommandTimeoutMs);
    }

    IoStatus nvmeAdmin(NvmeAdminKind kind, std::uint32_t selfTestCode,
                       std::span<std::uint8_t> data) override
    {
        // When no command can be made from the kind, code and buffer, the call ends with EINVAL
        // and no ioctl is issued.
        const std::optional<nvme_admin_cmd> command = NvmeAdminCommandFor(kind, selfTestCode, data);
        return command ? SendNvmeAdmin(m_fd.get(), *command) : IoStatus::failure(ErrnoText(EINVAL));
    }

private:
    UniqueFd m_fd;
    std::string m_name; // the drive's kernel name, whichever device carries the commands
};

// Sorts a drive into exactly one of three kinds: NVMe by its name, otherwise SCSI if IsScsiDisk
// says so, otherwise ATA. A disk sda that IsScsiDisk accepts has nvme false and scsi true, so it
// matches DoorKind::Scsi and not DoorKind::Ata.
bool IsOfKind(const std::string& name, DoorKind kind, const std::filesystem::path& sysBlock)
{
    const bool nvme = IsNvmeNamespaceName(name);
    const bool scsi = !nvme && IsScsiDisk(name, sysBlock);
    switch (kind) {
    case DoorKind::Nvme:
        return nvme;
    case DoorKind::Scsi:
        return scsi;
    case DoorKind::Ata:
        return !nvme && !scsi;
    }
    // A kind that no case names matches no drive.
    return false;
}

} // namespace

LocalDeviceDoor::LocalDeviceDoor(std::filesystem::path sysBlock, std::filesystem::path devices)
    : m_sysBlock(std::move(sysBlock)), m_devices(std::move(devices))
{
}

std::unique_ptr<DoorHandle> LocalDeviceDoor::open(int driveNumber, DoorKind kind, IoStatus& status)
{
    const auto name = DriveName(driveNumber, m_sysBlock);
    if (!name) {
        status = IoStatus::failure(ErrnoText(ENOENT));
        return nullptr;
    }
    // The kind is checked before the device is opened, so asking for the wrong one gives ENOTSUP
    // and no handle through which commands of another kind could be sent.
    if (!IsOfKind(*name, kind, m_sysBlock)) {
        status = IoStatus::failure(ErrnoText(ENOTSUP));
        return nullptr;
    }
    // An NVMe drive's commands go to its controller's own device; a namespace shared by several
    // controllers passes them on to one of them itself.
    const auto controller =
        kind == DoorKind::Nvme ? NvmeControllerName(*name, m_sysBlock) : std::nullopt;
    // The expected file type follows the choice: a controller is a character device, a disk a
    // block device. An NVMe drive whose controller name is not found is opened through its
    // namespace's block device instead.
    UniqueFd fd = controller ? OpenDriveDevice(m_devices / *controller, S_IFCHR, status)
                             : OpenDriveDevice(m_devices / *name, S_IFBLK, status);
    if (!fd.valid()) {
        return nullptr;
    }
    // The handle keeps the disk's name even when the descriptor is the controller's: nvme0n1
    // opened through nvme0 still answers nvme0n1, so a caller can compare it with the disk it
    // meant.
    return std::make_unique<LocalDoorHandle>(std::move(fd), *name);
}

// Opens the disk's own block device for NVMe drives too, since the size belongs to the namespace
// and not to the controller. The reason for a failed open stays in the local status; the caller
// just gets nothing.
std::optional<std::int64_t> LocalDeviceDoor::diskBytes(int driveNumber)
{
    const auto name = DriveName(driveNumber, m_sysBlock);
    if (!name) {
        return std::nullopt;
    }
    IoStatus status;
    const UniqueFd fd = OpenDriveDevice(m_devices / *name, S_IFBLK, status);
    return fd.valid() ? KernelDiskBytes(fd.get()) : std::nullopt;
}

} // namespace tovalin
