// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorded_drive_io.h"

#include "drive/ata_command.h"
#include "drive/nvme_handle.h"
#include "drive/scsi_handle.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace tovalin {

std::string ErrorCodeText(int errorCode)
{
    // errno numbering on every system: Windows' system category numbers its own codes.
    return std::generic_category().message(errorCode);
}

namespace {

// The status register of a device that finished a command without error: ready, not busy.
constexpr std::uint8_t kReady = 0x50;

AtaReply Failed(int errorCode, AtaFault fault)
{
    return {IoStatus::failure(ErrorCodeText(errorCode)), fault, AtaRegisters{}};
}

// The older and the extended form of a log command share one sector, so a recording answers either
// with the same bytes. Null means that the command has no sector.
const RecordedSector* SectorFor(const RecordedSectors& sectors, AtaCommand command)
{
    switch (command) {
    case AtaCommand::Identify:
        return &sectors.identify;
    case AtaCommand::SmartReadData:
        return &sectors.attributes;
    case AtaCommand::SmartReadThresholds:
        return &sectors.thresholds;
    case AtaCommand::SmartReadSelfTestLog:
    case AtaCommand::ReadLogExtSelfTest:
        return &sectors.selfTestLog;
    case AtaCommand::SmartReadErrorLog:
    case AtaCommand::ReadLogExtErrors:
        return &sectors.errorLog;
    default:
        return nullptr;
    }
}

// An open recorded ATA drive: answers from its sectors, a copy taken when it was opened.
class Handle final : public DriveHandle {
public:
    explicit Handle(const RecordedDrive& drive) : m_drive(drive) {}

    AtaDevices devices() const override
    {
        // The map holds two groups of four bits: 0x21 gives 1 for the first value and 2 for the
        // second.
        return {static_cast<std::uint8_t>(m_drive.deviceMap & 0x0F),
                static_cast<std::uint8_t>(m_drive.deviceMap >> 4)};
    }

    std::string deviceName() const override { return m_drive.deviceName; }

    // Checks run from the command to the address to the data: a command that is not permitted is
    // refused whatever device it names. Power mode and SMART verdict are answered from registers
    // kept for the drive as a whole, the other commands from the sectors of the addressed device.
    AtaReply execute(const AtaRequest& request, std::span<std::uint8_t> data) override
    {
        const int device = request.device;
        const auto command = PermittedAtaCommand(request.registers);
        if (!command) {
            return Failed(EINVAL, AtaFault::Refused);
        }
        // The range is tested first because the number then indexes the devices. A device must be
        // both in the map and have sectors recorded.
        if (device < 0 || device >= 4 || !DevicePresent(m_drive.deviceMap, device) ||
            !m_drive.devices[device]) {
            return Failed(EIO, AtaFault::NoSuchDevice); // nobody answers at that address
        }
        if (*command == AtaCommand::CheckPowerMode) {
            // Without a recorded count the reply is a default one, which carries no power mode
            // made up here.
            if (!m_drive.powerModeCount) {
                return {};
            }
            return {IoStatus::success(), AtaFault::None,
                    AtaRegisters{.count = *m_drive.powerModeCount, .status = kReady}};
        }
        if (*command == AtaCommand::SmartReturnStatus) {
            // The verdict travels in the two LBA registers, so without them recorded there is none
            // to give and the reply stays a default one.
            if (!m_drive.verdictRegisters) {
                return {};
            }
            return {IoStatus::success(), AtaFault::None,
                    AtaRegisters{.lbaMid = m_drive.verdictRegisters->first,
                                 .lbaHigh = m_drive.verdictRegisters->second,
                                 .status = kReady}};
        }
        const RecordedSector* sector = SectorFor(*m_drive.devices[device], *command);
        if (sector == nullptr) {
            return {}; // the enable command returns no data
        }
        // Comes before the buffer check, so a sector that was not recorded reports its own problem
        // whatever buffer was brought.
        if (!sector->bytes) {
            return {IoStatus::failure(sector->problem), AtaFault::None, std::nullopt};
        }
        // A whole sector is copied below, so a smaller buffer would be overrun and a larger one
        // left partly unfilled.
        if (data.size() != kSectorSize) {
            return Failed(EINVAL, AtaFault::BadBuffer);
        }
        std::copy(sector->bytes->begin(), sector->bytes->end(), data.begin());
        return {};
    }

private:
    RecordedDrive m_drive;
};

// An NVMe drive's controller: answers the admin commands from the recording.
class NvmeReplay final : public NvmeHandle {
public:
    NvmeReplay(const RecordedNvme& recording, std::string name)
        : m_recording(recording), m_name(std::move(name))
    {
    }

    std::string deviceName() const override { return m_name; }

    IoStatus identifyController(std::span<std::uint8_t, kNvmeIdentifySize> out) override
    {
        return answer(m_recording.identify, out);
    }
    IoStatus readSmartLog(std::span<std::uint8_t, kNvmeSmartLogSize> out) override
    {
        return answer(m_recording.smartLog, out);
    }
    IoStatus readErrorLog(std::span<std::uint8_t> out) override
    {
        const RecordedErrorLog& log = m_recording.errorLog;
        if (!log.bytes) {
            return IoStatus::failure(log.problem);
        }
        // The entries asked for that were recorded; any beyond them are empty, as a controller
        // that keeps fewer answers.
        std::fill(out.begin(), out.end(), 0);
        // Copies the shorter of the two lengths: 4096 bytes asked of a 1024-byte log give 1024
        // recorded bytes and 3072 zeros, while 64 bytes asked give just the first 64.
        std::copy_n(log.bytes->begin(), std::min(out.size(), log.bytes->size()), out.begin());
        return IoStatus::success();
    }
    IoStatus readSelfTestLog(std::span<std::uint8_t, kNvmeSelfTestLogSize> out) override
    {
        return answer(m_recording.selfTestLog, out);
    }

private:
    // The page and the buffer share `Size`, so a mismatch does not compile and no length check is
    // needed here. A page without bytes fails with its recorded problem and leaves `out`
    // untouched.
    template <std::size_t Size>
    static IoStatus answer(const RecordedPage<Size>& page, std::span<std::uint8_t, Size> out)
    {
        if (!page.bytes) {
            return IoStatus::failure(page.problem);
        }
        std::copy(page.bytes->begin(), page.bytes->end(), out.begin());
        return IoStatus::success();
    }

    // A copy, so replacing or changing the drive later does not alter what an open handle answers.
    RecordedNvme m_recording;
    std::string m_name;
};

// An open recorded SAS/SCSI disk: answers from its recorded answers, a copy taken when it was
// opened.
class ScsiReplay final : public ScsiHandle {
public:
    ScsiReplay(RecordedScsi recording, std::string name)
        : m_recording(std::move(recording)), m_name(std::move(name))
    {
    }

    ScsiReply execute(std::span<const std::uint8_t> cdb, std::span<std::uint8_t> data) override
    {
        // The recording itself matches the command and fills the buffer; nothing is checked on the
        // way.
        return m_recording.answer(cdb, data);
    }
    std::string deviceName() const override { return m_name; }

private:
    RecordedScsi m_recording;
    std::string m_name;
};

} // namespace

// Makes drive 0 out of one folder. The NVMe test comes first, then SCSI, and a folder that is
// neither is loaded as ATA sectors for device 0. A missing folder or a plain file does not fail
// here: the drive is still entered, with an error code that each later open reports.
RecordedDriveIo::RecordedDriveIo(const std::filesystem::path& folder)
{
    RecordedDrive drive;
    std::error_code error;
    if (!std::filesystem::exists(folder, error)) {
        drive.openErrorCode = ENOENT;
    } else if (!std::filesystem::is_directory(folder, error)) {
        drive.openErrorCode = ENOTDIR;
    } else if (RecordedNvme::isIn(folder)) {
        drive.nvme = RecordedNvme::load(folder);
    } else if (RecordedScsi::isIn(folder)) {
        drive.scsi = RecordedScsi::load(folder);
    } else {
        drive.devices[0] = RecordedSectors::load(folder);
    }
    setDrive(0, std::move(drive));
}

// Adds the drive or replaces the one of that number. Handles already open keep answering from
// their own copies.
void RecordedDriveIo::setDrive(int driveNumber, RecordedDrive drive)
{
    m_drives[driveNumber] = std::move(drive);
}

// Gives the drive for changing in place; a number not yet known gets a default drive, which from
// then on counts as existing.
RecordedDrive& RecordedDriveIo::drive(int driveNumber)
{
    return m_drives[driveNumber];
}

// The common first step of the three open methods: finds the drive and sets `status` on every
// path. An unknown number gives ENOENT, a drive with an open error gives that error. The pointer
// leads into the map, so callers copy from it at once and do not keep it.
const RecordedDrive* RecordedDriveIo::opened(int driveNumber, IoStatus& status) const
{
    const auto found = m_drives.find(driveNumber);
    if (found == m_drives.end()) {
        status = IoStatus::failure(ErrorCodeText(ENOENT));
        return nullptr;
    }
    if (found->second.openErrorCode != 0) {
        status = IoStatus::failure(ErrorCodeText(found->second.openErrorCode));
        return nullptr;
    }
    // Success so far; the callers overwrite it with ENOTSUP when the drive is of another kind than
    // the one they open.
    status = IoStatus::success();
    return &found->second;
}

std::unique_ptr<DriveHandle> RecordedDriveIo::open(int driveNumber, IoStatus& status)
{
    const RecordedDrive* drive = opened(driveNumber, status);
    if (drive == nullptr) {
        return nullptr;
    }
    if (drive->nvme || drive->scsi) {
        // an NVMe drive or a SAS/SCSI disk takes no ATA command
        status = IoStatus::failure(ErrorCodeText(ENOTSUP));
        return nullptr;
    }
    return std::make_unique<Handle>(*drive);
}

// Has no way to report an error, so an unknown number counts as ATA, and opening it then fails
// with ENOENT. A drive that failed to load has neither recording and is ATA as well. NVMe wins if
// both recordings are set.
DriveKind RecordedDriveIo::driveKind(int driveNumber) const
{
    const auto found = m_drives.find(driveNumber);
    if (found == m_drives.end()) {
        return DriveKind::Ata;
    }
    if (found->second.nvme) {
        return DriveKind::Nvme;
    }
    return found->second.scsi ? DriveKind::Scsi : DriveKind::Ata;
}

std::unique_ptr<NvmeHandle> RecordedDriveIo::openNvme(int driveNumber, IoStatus& status)
{
    const RecordedDrive* drive = opened(driveNumber, status);
    if (drive == nullptr) {
        return nullptr;
    }
    // Both ATA and SCSI drives end here, as neither carries an NVMe recording.
    if (!drive->nvme) {
        status = IoStatus::failure(ErrorCodeText(ENOTSUP));
        return nullptr;
    }
    return std::make_unique<NvmeReplay>(*drive->nvme, drive->deviceName);
}

std::unique_ptr<ScsiHandle> RecordedDriveIo::openScsi(int driveNumber, IoStatus& status)
{
    const RecordedDrive* drive = opened(driveNumber, status);
    if (drive == nullptr) {
        return nullptr;
    }
    // Tests for the SCSI recording alone, whereas driveKind puts NVMe first.
    if (!drive->scsi) {
        status = IoStatus::failure(ErrorCodeText(ENOTSUP));
        return nullptr;
    }
    return std::make_unique<ScsiReplay>(*drive->scsi, drive->deviceName);
}

} // namespace tovalin
