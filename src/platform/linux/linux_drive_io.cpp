#include "linux_drive_io.h"

#include "block_devices.h"
#include "drive/ata_command.h"
#include "drive/control_codes.h"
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

constexpr std::uint8_t kDriverErrorIde = 1;
constexpr std::uint8_t kDriverErrorInvalidCommand = 3;
constexpr std::uint8_t kDriverErrorBadBuffer = 4;

IoStatus finish(std::span<std::uint8_t> output, std::uint32_t bufferSize, std::uint8_t driverError,
                std::uint8_t ideStatus, int errorNumber)
{
    if (output.size() >= SENDCMDOUTPARAMS::kHeadSize) {
        SENDCMDOUTPARAMS head;
        head.cBufferSize = bufferSize;
        head.DriverStatus.bDriverError = driverError;
        head.DriverStatus.bIDEStatus = ideStatus;
        head.writeHead(output);
    }
    return errorNumber == 0 ? IoStatus::success() : IoStatus::failure(ErrnoText(errorNumber));
}

// The power-mode question: the output registers follow the head, as IDEREGS, when the
// caller's buffer has room for them and they came back (CK_COND asks for them; a bridge that
// drops them leaves the buffer size 0, so no caller reads registers that were never sent).
IoStatus finishWithRegisters(std::span<std::uint8_t> output,
                             const std::optional<AtaRegisters>& registers)
{
    const std::uint8_t ideStatus = registers ? registers->status : 0;
    if (!registers || output.size() < kRegistersOutputLength) {
        return finish(output, 0, 0, ideStatus, 0);
    }
    const std::array<std::uint8_t, IDEREGS::kSize> bytes = {
        registers->error,   registers->count,  registers->lbaLow, registers->lbaMid,
        registers->lbaHigh, registers->device, registers->status, 0};
    std::copy(bytes.begin(), bytes.end(), output.begin() + kSendCmdOutHeadSize);
    return finish(output, IDEREGS::kSize, 0, ideStatus, 0);
}

class SgHandle final : public DriveHandle {
public:
    explicit SgHandle(UniqueFd fd) : m_fd(std::move(fd)) {}

    IoStatus getVersion(std::span<std::uint8_t, GETVERSIONOUTPARAMS::kSize> out) override
    {
        GETVERSIONOUTPARAMS version;
        version.bVersion = 1;
        version.bRevision = 1;
        version.bIDEDeviceMap = 0x01;
        version.fCapabilities = 0x01 | 0x04; // IDENTIFY and S.M.A.R.T. commands
        const auto bytes = version.toBytes();
        std::copy(bytes.begin(), bytes.end(), out.begin());
        return IoStatus::success();
    }

    IoStatus sendCommand(std::uint32_t controlCode,
                         std::span<const std::uint8_t, SENDCMDINPARAMS::kPassedLength> record,
                         std::span<std::uint8_t> output) override
    {
        const SENDCMDINPARAMS params = SENDCMDINPARAMS::fromBytes(record);
        // Only the commands of the drive layer's list reach the drive; each of them reads, or
        // switches S.M.A.R.T. on, or asks the power mode.
        const std::optional<AtaCommand> command = PermittedCommand(controlCode, params.irDriveRegs);
        if (!command) {
            return finish(output, 0, kDriverErrorInvalidCommand, 0, EINVAL);
        }
        const bool dataIn = controlCode == SMART_RCV_DRIVE_DATA;
        if (dataIn && output.size() < kSendCmdOutHeadSize + kSectorSize) {
            return finish(output, 0, kDriverErrorBadBuffer, 0, EINVAL);
        }

        SatCdb cdb = BuildAtaPassThrough16(params.irDriveRegs, dataIn);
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
            io.dxferp = output.data() + kSendCmdOutHeadSize;
        } else {
            io.dxfer_direction = SG_DXFER_NONE;
        }
        if (::ioctl(m_fd.get(), SG_IO, &io) != 0) {
            return finish(output, 0, 0, 0, errno);
        }

        const SatOutcome outcome =
            JudgeSatResult(io.status, io.host_status, io.driver_status,
                           std::span<const std::uint8_t>(
                               sense.data(), std::min<std::size_t>(io.sb_len_wr, sense.size())));
        const std::uint8_t ideStatus = outcome.registers ? outcome.registers->status : 0;
        switch (outcome.kind) {
        case SatOutcome::Kind::Success:
            if (dataIn && io.resid != 0) {
                return finish(output, 0, 0, ideStatus, EIO); // the sector did not arrive whole
            }
            if (command == AtaCommand::CheckPowerMode) {
                return finishWithRegisters(output, outcome.registers);
            }
            return finish(output, dataIn ? kSectorSize : 0, 0, ideStatus, 0);
        case SatOutcome::Kind::AtaError:
            return finish(output, 0, kDriverErrorIde, ideStatus, EIO);
        case SatOutcome::Kind::TransportError:
            break;
        }
        return finish(output, 0, 0, ideStatus, EIO);
    }

private:
    UniqueFd m_fd;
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

std::unique_ptr<DriveHandle> LinuxDriveIo::open(int platformId, int driveNumber, IoStatus& status)
{
    if (platformId != kPlatformPhysicalDrives) {
        status = IoStatus::failure(ErrnoText(ENOTSUP));
        return nullptr;
    }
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
    return std::make_unique<SgHandle>(std::move(fd));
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
    return std::make_unique<NvmeAdminHandle>(std::move(fd));
}

} // namespace tovalin
