#include "recorded_drive_io.h"

#include "drive/ata_command.h"
#include "drive/control_codes.h"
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

std::optional<DriveStep> stepOf(std::uint32_t controlCode, const SENDCMDINPARAMS& params)
{
    const auto command = PermittedCommand(controlCode, params.irDriveRegs);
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

IoStatus failWithStatus(std::span<std::uint8_t> output, const StepFailure& failure)
{
    SENDCMDOUTPARAMS head;
    head.DriverStatus.bDriverError = failure.driverError;
    head.DriverStatus.bIDEStatus = failure.ideStatus;
    if (output.size() >= SENDCMDOUTPARAMS::kHeadSize) {
        head.writeHead(output);
    }
    return IoStatus::failure(ErrorCodeText(failure.errorCode));
}

} // namespace

class RecordedDriveIo::Handle final : public DriveHandle {
public:
    Handle(RecordedDriveIo& io, int driveNumber, const RecordedDrive& drive)
        : m_io(io), m_driveNumber(driveNumber), m_drive(drive)
    {
        ++m_io.m_openHandles;
    }
    ~Handle() override { --m_io.m_openHandles; }

    IoStatus getVersion(std::span<std::uint8_t, GETVERSIONOUTPARAMS::kSize> out) override
    {
        m_io.runHook(DriveStep::GetVersion, m_driveNumber, -1);
        if (const auto failure = m_io.failureFor(m_driveNumber, DriveStep::GetVersion, -1)) {
            return IoStatus::failure(ErrorCodeText(failure->errorCode));
        }
        GETVERSIONOUTPARAMS version;
        version.bVersion = 1;
        version.bIDEDeviceMap = m_drive.deviceMap;
        const auto bytes = version.toBytes();
        std::copy(bytes.begin(), bytes.end(), out.begin());
        return IoStatus::success();
    }

    IoStatus sendCommand(std::uint32_t controlCode,
                         std::span<const std::uint8_t, SENDCMDINPARAMS::kPassedLength> record,
                         std::span<std::uint8_t> output) override
    {
        SentCommand sent{m_driveNumber, controlCode, {}, output.size()};
        std::copy(record.begin(), record.end(), sent.record.begin());
        m_io.log(sent);

        const SENDCMDINPARAMS params = sent.params();
        const int device = params.bDriveNumber;
        const auto step = stepOf(controlCode, params);
        if (!step) {
            return failWithStatus(output, {EINVAL, 3, 0});
        }
        m_io.runHook(*step, m_driveNumber, device);
        if (device >= 4 || !DevicePresent(m_drive.deviceMap, device) || !m_drive.devices[device]) {
            // Nobody answers at that address.
            return failWithStatus(output, {EIO, 10, 0});
        }
        if (const auto failure = m_io.failureFor(m_driveNumber, *step, device)) {
            return failWithStatus(output, *failure);
        }
        if (*step == DriveStep::CheckPowerMode) {
            return answerPowerMode(output);
        }
        const RecordedSector* sector = sectorFor(*m_drive.devices[device], *step);
        if (sector == nullptr) {
            return IoStatus::success(); // the enable command returns no data
        }
        if (!sector->bytes) {
            return IoStatus::failure(sector->problem);
        }
        if (output.size() < kSendCmdOutHeadSize + kSectorSize) {
            return failWithStatus(output, {EINVAL, 4, 0});
        }
        SENDCMDOUTPARAMS head;
        head.cBufferSize = kSectorSize;
        head.writeHead(output);
        std::copy(sector->bytes->begin(), sector->bytes->end(),
                  output.begin() + kSendCmdOutHeadSize);
        return IoStatus::success();
    }

private:
    IoStatus answerPowerMode(std::span<std::uint8_t> output) const
    {
        if (output.size() < kRegistersOutputLength) {
            return failWithStatus(output, {EINVAL, 4, 0});
        }
        constexpr std::uint8_t kReady = 0x50;
        SENDCMDOUTPARAMS head;
        head.DriverStatus.bIDEStatus = kReady;
        if (m_drive.powerModeCount) {
            head.cBufferSize = IDEREGS::kSize;
            output[kSendCmdOutHeadSize + 1] = *m_drive.powerModeCount; // the count register
            output[kSendCmdOutHeadSize + 6] = kReady;                  // the status register
        }
        head.writeHead(output);
        return IoStatus::success();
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
    template <std::size_t Size>
    IoStatus answer(DriveStep step, const RecordedPage<Size>& page,
                    std::span<std::uint8_t, Size> out)
    {
        {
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
    } else {
        drive.devices[0] = RecordedSectors::load(folder);
    }
    setDrive(0, std::move(drive));
}

void RecordedDriveIo::setDrive(int driveNumber, RecordedDrive drive)
{
    m_drives[driveNumber] = std::move(drive);
}

RecordedDrive& RecordedDriveIo::drive(int driveNumber)
{
    return m_drives[driveNumber];
}

void RecordedDriveIo::failStep(int driveNumber, DriveStep step, int device, StepFailure failure)
{
    m_failures[{driveNumber, step, device}] = failure;
}

void RecordedDriveIo::setStepHook(StepHook hook)
{
    m_hook = std::move(hook);
}

std::optional<StepFailure> RecordedDriveIo::failureFor(int driveNumber, DriveStep step,
                                                       int device) const
{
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

const RecordedDrive* RecordedDriveIo::opened(int driveNumber, IoStatus& status)
{
    const auto found = m_drives.find(driveNumber);
    if (found == m_drives.end()) {
        status = IoStatus::failure(ErrorCodeText(ENOENT));
        return nullptr;
    }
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

std::unique_ptr<DriveHandle> RecordedDriveIo::open(int platformId, int driveNumber,
                                                   IoStatus& status)
{
    {
        const std::lock_guard lock(m_mutex);
        m_opened.push_back(driveNumber);
    }
    runHook(DriveStep::Open, driveNumber, -1);
    // The 9x family reaches one shared set of devices whatever the number.
    const int number = platformId == kPlatformWin9x ? 0 : driveNumber;
    const RecordedDrive* drive = opened(number, status);
    if (drive == nullptr) {
        return nullptr;
    }
    if (drive->nvme) {
        status = IoStatus::failure(ErrorCodeText(ENOTSUP)); // an NVMe drive takes no ATA command
        return nullptr;
    }
    return std::make_unique<Handle>(*this, number, *drive);
}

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
    if (!drive->nvme) {
        status = IoStatus::failure(ErrorCodeText(ENOTSUP));
        return nullptr;
    }
    return std::make_unique<NvmeReplay>(*this, driveNumber, *drive->nvme);
}

} // namespace tovalin
