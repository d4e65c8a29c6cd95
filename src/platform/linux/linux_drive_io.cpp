// SPDX-License-Identifier: GPL-3.0-or-later
#include "linux_drive_io.h"

#include "block_devices.h"
#include "drive/ata_task_file.h"
#include "drive/command_records.h"
#include "error_text.h"
#include "nvme_admin_handle.h"
#include "sat_passthrough.h"
#include "unique_fd.h"

#include <cerrno>
#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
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
        const bool dataIn = request.transfer == AtaTransfer::DataIn;
        if (dataIn && data.size() != kSectorSize) {
            return Failed(EINVAL, AtaFault::BadBuffer);
        }

        SatCdb cdb = BuildAtaPassThrough16(request.registers, dataIn);
        std::array<std::uint8_t, 64> sense{};
        sg_io_hdr_t io{};
        io.interface_id = 'S';
        io.cmd_len = cdb.size();
        io.cmdp = cdb.data();
        io.mx_sb_len = sense.size();
        io.sbp = sense.data();
        io.timeout = kSatCommandTimeoutMs;
        if (dataIn) {
            io.dxfer_direction = SG_DXFER_FROM_DEV;
            io.dxfer_len = kSectorSize;
            io.dxferp = data.data();
        } else {
            io.dxfer_direction = SG_DXFER_NONE;
        }
        if (::ioctl(m_fd.get(), SG_IO, &io) != 0) {
            return Failed(errno);
        }

        // CK_COND asks for the registers of a command without data; a bridge that drops them
        // answers without, and the caller must not read registers that were never sent.
        const SatOutcome outcome =
            JudgeSatResult(io.status, io.host_status, io.driver_status,
                           std::span<const std::uint8_t>(
                               sense.data(), std::min<std::size_t>(io.sb_len_wr, sense.size())));
        switch (outcome.kind) {
        case SatOutcome::Kind::Success:
            if (dataIn && io.resid != 0) {
                return Failed(EIO, AtaFault::None, outcome.registers); // not the whole sector
            }
            return {IoStatus::success(), AtaFault::None, outcome.registers};
        case SatOutcome::Kind::AtaError:
            return Failed(EIO, AtaFault::DeviceError, outcome.registers);
        case SatOutcome::Kind::TransportError:
            break;
        }
        return Failed(EIO, AtaFault::None, outcome.registers);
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

namespace {

// Opens a device read-only (every command sent only reads; neither SG_IO nor the admin
// pass-through needs write access) and checks that it is a device of the expected type.
UniqueFd openDevice(const std::filesystem::path& path, mode_t type, IoStatus& status)
{
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) {
        status = IoStatus::failure(ErrnoText(errno));
        return fd;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || (info.st_mode & S_IFMT) != type) {
        status = IoStatus::failure(ErrnoText(type == S_IFBLK ? ENOTBLK : ENODEV));
        return UniqueFd();
    }
    status = IoStatus::success();
    return fd;
}

} // namespace

std::unique_ptr<DriveHandle> LinuxDriveIo::open(int driveNumber, IoStatus& status)
{
    const auto name = DriveName(driveNumber, m_sysBlock);
    if (!name) {
        status = IoStatus::failure(ErrnoText(ENOENT));
        return nullptr;
    }
    if (IsNvmeNamespaceName(*name)) {
        status = IoStatus::failure(ErrnoText(ENOTSUP)); // an NVMe drive takes no ATA command
        return nullptr;
    }
    UniqueFd fd = openDevice(m_devices / *name, S_IFBLK, status);
    if (!fd.valid()) {
        return nullptr;
    }
    return std::make_unique<SgHandle>(std::move(fd), *name);
}

DriveKind LinuxDriveIo::driveKind(int driveNumber) const
{
    const auto name = DriveName(driveNumber, m_sysBlock);
    return name && IsNvmeNamespaceName(*name) ? DriveKind::Nvme : DriveKind::Ata;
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
    UniqueFd fd = controller ? openDevice(m_devices / *controller, S_IFCHR, status)
                             : openDevice(m_devices / *name, S_IFBLK, status);
    if (!fd.valid()) {
        return nullptr;
    }
    return std::make_unique<NvmeAdminHandle>(std::move(fd), *name);
}

} // namespace tovalin
