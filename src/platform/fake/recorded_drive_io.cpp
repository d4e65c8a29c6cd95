/*
 * Replays recorded ATA sectors and NVMe pages through the drive interface, with failures and a
 * hook that can be set for each step. Opening a drive records the attempt, runs the hook, checks
 * whether the drive opens and returns a handle holding its own copy of the recording. Each command
 * then takes a similar path: it is recorded, the hook runs, a configured failure is looked up, and
 * only then does the recording answer. The mutex guards just the lists of what was sent and
 * opened; drives, failures and hook are read without it, so they must not be changed while another
 * thread uses them.
 */
#include "recorded_drive_io.h"

#include "drive/ata_command.h"
#include "drive/nvme_handle.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace tovalin {

std::string ErrorCodeText(int errorCode)
{
    return std::system_category().message(errorCode);
}

namespace {

// Maps the registers to the step whose failures and hook apply. Registers that PermittedAtaCommand
// does not recognise give no step, and execute() refuses them.
std::optional<DriveStep> stepOf(const AtaTaskFile& registers)
{
    const auto command = PermittedAtaCommand(registers);
    if (!command) {
        return std::nullopt;
    }
    switch (*command) {
    case AtaCommand::SmartEnableOperations:
        return DriveStep::SmartEnable;
    case AtaCommand::Identify:
        return DriveStep::Identify;
    case AtaCommand::SmartReadData:
        return DriveStep::ReadAttributes;
    case AtaCommand::SmartReadThresholds:
        return DriveStep::ReadThresholds;
    case AtaCommand::CheckPowerMode:
        return DriveStep::CheckPowerMode;
    }
    return std::nullopt;
}

// Null means that the step has no sector to return, which execute() takes as success without data.
const RecordedSector* sectorFor(const RecordedSectors& sectors, DriveStep step)
{
    switch (step) {
    case DriveStep::Identify:
        return &sectors.identify;
    case DriveStep::ReadAttributes:
        return &sectors.attributes;
    case DriveStep::ReadThresholds:
        return &sectors.thresholds;
    default:
        return nullptr;
    }
}

// Builds the failed reply from the three numbers of a StepFailure; the driver error is cast to
// AtaFault by value, so it must be the number of the fault wanted.
AtaReply Failed(const StepFailure& failure)
{
    return {IoStatus::failure(ErrorCodeText(failure.errorCode)),
            static_cast<AtaFault>(failure.driverError), AtaRegisters{.status = failure.ideStatus}};
}

} // namespace

// Works on a copy of the recorded drive, so a later setDrive() or drive() change shows only in
// handles opened afterwards. Failures and the hook are looked up in the owner at each command, so
// changes to those reach open handles. The owner must outlive the handle, whose destructor lowers
// its count of open handles.
class RecordedDriveIo::Handle final : public DriveHandle {
public:
    Handle(RecordedDriveIo& io, int driveNumber, const RecordedDrive& drive)
        : m_io(io), m_driveNumber(driveNumber), m_drive(drive)
    {
        ++m_io.m_openHandles;
    }
    ~Handle() override { --m_io.m_openHandles; }

    AtaDevices devices() const override
    {
        // The low four bits are the first value and the high four the second: a map of 0x21 gives
        // 1 and 2.
        return {static_cast<std::uint8_t>(m_drive.deviceMap & 0x0F),
                static_cast<std::uint8_t>(m_drive.deviceMap >> 4)};
    }

    AtaReply execute(const AtaRequest& request, std::span<std::uint8_t> data) override
    {
        // Recorded before any check, so refused and failing commands are in the list as well.
        m_io.log({m_driveNumber, request, data.size()});

        const int device = request.device;
        const auto step = stepOf(request.registers);
        if (!step) {
            // A refused command has no step, so it returns before the hook runs and no configured
            // failure can apply to it.
            return Failed({EINVAL, static_cast<std::uint8_t>(AtaFault::Refused), 0});
        }
        // Runs before the failure lookup, so a failure that the hook sets already applies to this
        // command.
        m_io.runHook(*step, m_driveNumber, device);
        // The range test must come first, because the device number then indexes an array of four.
        // An absent device is reported as such even when a failure is configured for it.
        if (device < 0 || device >= 4 || !DevicePresent(m_drive.deviceMap, device) ||
            !m_drive.devices[device]) {
            // Nobody answers at that address.
            return Failed({EIO, static_cast<std::uint8_t>(AtaFault::NoSuchDevice), 0});
        }
        if (const auto failure = m_io.failureFor(m_driveNumber, *step, device)) {
            return Failed(*failure);
        }
        if (*step == DriveStep::CheckPowerMode) {
            return answerPowerMode();
        }
        const RecordedSector* sector = sectorFor(*m_drive.devices[device], *step);
        if (sector == nullptr) {
            return {}; // the enable command returns no data
        }
        // The sector could not be loaded, so the reply carries the loader's message, such as "...
        // is missing", with no driver fault and no registers.
        if (!sector->bytes) {
            return {IoStatus::failure(sector->problem), AtaFault::None, std::nullopt};
        }
        // The copy below writes a whole sector without looking at the buffer's length, so a buffer
        // of any other size is turned away here.
        if (data.size() != kSectorSize) {
            return Failed({EINVAL, static_cast<std::uint8_t>(AtaFault::BadBuffer), 0});
        }
        std::copy(sector->bytes->begin(), sector->bytes->end(), data.begin());
        return {};
    }

private:
    AtaReply answerPowerMode() const
    {
        constexpr std::uint8_t kReady = 0x50;
        // Without a recorded count the command still succeeds, but the reply has no power mode to
        // read.
        if (!m_drive.powerModeCount) {
            return {};
        }
        return {IoStatus::success(), AtaFault::None,
                AtaRegisters{.count = *m_drive.powerModeCount, .status = kReady}};
    }

    RecordedDriveIo& m_io;
    int m_driveNumber;
    RecordedDrive m_drive;
};

// An NVMe drive's controller: answers the two admin commands from the recording.
class RecordedDriveIo::NvmeReplay final : public NvmeHandle {
public:
    NvmeReplay(RecordedDriveIo& io, int driveNumber, const RecordedNvme& recording)
        : m_io(io), m_driveNumber(driveNumber), m_recording(recording)
    {
        ++m_io.m_openHandles;
    }
    ~NvmeReplay() override { --m_io.m_openHandles; }

    IoStatus identifyController(std::span<std::uint8_t, kNvmeIdentifySize> out) override
    {
        return answer(DriveStep::NvmeIdentifyController, m_recording.identify, out);
    }

    IoStatus readSmartLog(std::span<std::uint8_t, kNvmeSmartLogSize> out) override
    {
        return answer(DriveStep::NvmeReadSmartLog, m_recording.smartLog, out);
    }

private:
    // Both admin commands run through here. Size is deduced from the page and the output span
    // alike, so a page and a buffer of different lengths do not compile.
    template <std::size_t Size>
    IoStatus answer(DriveStep step, const RecordedPage<Size>& page,
                    std::span<std::uint8_t, Size> out)
    {
        {
            // The lock ends before the hook runs: the mutex is not recursive, and a hook that
            // calls sentNvmeCommands() would otherwise deadlock.
            const std::lock_guard lock(m_io.m_mutex);
            m_io.m_sentNvme.push_back(step);
        }
        m_io.runHook(step, m_driveNumber, 0);
        if (const auto failure = m_io.failureFor(m_driveNumber, step, 0)) {
            return IoStatus::failure(ErrorCodeText(failure->errorCode));
        }
        if (!page.bytes) {
            return IoStatus::failure(page.problem);
        }
        std::copy(page.bytes->begin(), page.bytes->end(), out.begin());
        return IoStatus::success();
    }

    RecordedDriveIo& m_io;
    int m_driveNumber;
    RecordedNvme m_recording;
};

// Never reports a bad folder itself; the error code is stored in the drive and comes back from
// each attempt to open it.
RecordedDriveIo::RecordedDriveIo(const std::filesystem::path& folder)
{
    RecordedDrive drive;
    std::error_code error;
    // With the error_code overload a failed lookup does not throw but returns false, so it too
    // ends up as ENOENT.
    if (!std::filesystem::exists(folder, error)) {
        drive.openErrorCode = ENOENT;
    } else if (!std::filesystem::is_directory(folder, error)) {
        drive.openErrorCode = ENOTDIR;
    } else if (RecordedNvme::isIn(folder)) {
        drive.nvme = RecordedNvme::load(folder);
    } else {
        // Missing or unreadable sector files do not stop the drive from opening; only the command
        // that reads such a sector fails.
        drive.devices[0] = RecordedSectors::load(folder);
    }
    setDrive(0, std::move(drive));
}

void RecordedDriveIo::setDrive(int driveNumber, RecordedDrive drive)
{
    m_drives[driveNumber] = std::move(drive);
}

// An unknown number creates a default drive, which from then on opens but has no device that
// answers.
RecordedDrive& RecordedDriveIo::drive(int driveNumber)
{
    return m_drives[driveNumber];
}

void RecordedDriveIo::failStep(int driveNumber, DriveStep step, int device, StepFailure failure)
{
    // A second failure for the same drive, step and device replaces the first.
    m_failures[{driveNumber, step, device}] = failure;
}

void RecordedDriveIo::setStepHook(StepHook hook)
{
    m_hook = std::move(hook);
}

std::optional<StepFailure> RecordedDriveIo::failureFor(int driveNumber, DriveStep step,
                                                       int device) const
{
    // The exact device wins over the -1 entry: with EIO set for -1 and EINVAL for device 1, device
    // 1 fails with EINVAL and device 0 with EIO.
    for (const int key : {device, -1}) {
        const auto found = m_failures.find({driveNumber, step, key});
        if (found != m_failures.end()) {
            return found->second;
        }
    }
    return std::nullopt;
}

void RecordedDriveIo::runHook(DriveStep step, int driveNumber, int device) const
{
    if (m_hook) {
        m_hook(step, driveNumber, device);
    }
}

void RecordedDriveIo::log(SentCommand command)
{
    const std::lock_guard lock(m_mutex);
    m_sent.push_back(command);
}

std::vector<SentCommand> RecordedDriveIo::sentCommands() const
{
    const std::lock_guard lock(m_mutex);
    return m_sent;
}

std::vector<DriveStep> RecordedDriveIo::sentNvmeCommands() const
{
    const std::lock_guard lock(m_mutex);
    return m_sentNvme;
}

std::vector<int> RecordedDriveIo::openedDrives() const
{
    const std::lock_guard lock(m_mutex);
    return m_opened;
}

// Checks in a fixed order: an unknown number, a failure set for Open, then the drive's own open
// error. The pointer leads into m_drives, so callers copy the recording into a handle at once.
const RecordedDrive* RecordedDriveIo::opened(int driveNumber, IoStatus& status)
{
    const auto found = m_drives.find(driveNumber);
    if (found == m_drives.end()) {
        status = IoStatus::failure(ErrorCodeText(ENOENT));
        return nullptr;
    }
    // Open is looked up with device -1 only, so a failure set for Open on device 0 is not found.
    if (const auto failure = failureFor(driveNumber, DriveStep::Open, -1)) {
        status = IoStatus::failure(ErrorCodeText(failure->errorCode));
        return nullptr;
    }
    if (found->second.openErrorCode != 0) {
        status = IoStatus::failure(ErrorCodeText(found->second.openErrorCode));
        return nullptr;
    }
    status = IoStatus::success();
    return &found->second;
}

std::unique_ptr<DriveHandle> RecordedDriveIo::open(int driveNumber, IoStatus& status)
{
    {
        const std::lock_guard lock(m_mutex);
        // Noted before the outcome is known, so openedDrives() lists failed attempts too.
        m_opened.push_back(driveNumber);
    }
    runHook(DriveStep::Open, driveNumber, -1);
    const RecordedDrive* drive = opened(driveNumber, status);
    if (drive == nullptr) {
        return nullptr;
    }
    if (drive->nvme) {
        status = IoStatus::failure(ErrorCodeText(ENOTSUP)); // an NVMe drive takes no ATA command
        return nullptr;
    }
    return std::make_unique<Handle>(*this, driveNumber, *drive);
}

// Answers from the recording without opening anything, so no hook runs and no attempt is noted. An
// unknown number counts as ATA.
DriveKind RecordedDriveIo::driveKind(int driveNumber) const
{
    const auto found = m_drives.find(driveNumber);
    return found != m_drives.end() && found->second.nvme ? DriveKind::Nvme : DriveKind::Ata;
}

std::unique_ptr<NvmeHandle> RecordedDriveIo::openNvme(int driveNumber, IoStatus& status)
{
    {
        const std::lock_guard lock(m_mutex);
        m_opened.push_back(driveNumber);
    }
    runHook(DriveStep::Open, driveNumber, -1);
    const RecordedDrive* drive = opened(driveNumber, status);
    if (drive == nullptr) {
        return nullptr;
    }
    // The mirror of open(): each of the two accepts only its own kind of drive and answers ENOTSUP
    // for the other.
    if (!drive->nvme) {
        status = IoStatus::failure(ErrorCodeText(ENOTSUP));
        return nullptr;
    }
    return std::make_unique<NvmeReplay>(*this, driveNumber, *drive->nvme);
}

} // namespace tovalin
