// SPDX-License-Identifier: GPL-3.0-or-later
#include "fake_drive_io.h"

#include "drive/ata_command.h"
#include "drive/nvme_handle.h"
#include "drive/scsi_handle.h"

namespace tovalin {

namespace {

// Puts a recording layer in front of recorded drives, so a test sees what was sent and can disturb
// it. An open, an ATA command or an NVMe admin command is first noted, then given to the test's
// hook, then looked up among the failures set, and goes on to the recorded drive if none matches.
// StepOf names the step for an ATA command's registers; the NVMe methods and the opens name theirs
// directly. The mutex covers the noted lists, while the hook and the failures are read outside it
// and must not be changed while another thread is sending.
std::optional<DriveStep> StepOf(const AtaTaskFile& registers)
{
    // Registers that match no permitted command have no step: execute() still notes them, but
    // skips hook and failures and hands them to the recorded drive.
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
    case AtaCommand::SmartReturnStatus:
        return DriveStep::ReturnStatus;
    case AtaCommand::SmartReadSelfTestLog:
        return DriveStep::SmartSelfTestLog;
    case AtaCommand::SmartReadErrorLog:
        return DriveStep::SmartErrorLog;
    case AtaCommand::ReadLogExtSelfTest:
        return DriveStep::ExtSelfTestLog;
    case AtaCommand::ReadLogExtErrors:
        return DriveStep::ExtErrorLog;
    }
    return std::nullopt;
}

} // namespace

// The constructor and destructor keep m_openHandles in step, so a test can see a leaked handle as
// a count that does not return to 0. The handle keeps a reference to the FakeDriveIo, which must
// outlive it.
class FakeDriveIo::Handle final : public DriveHandle {
public:
    Handle(FakeDriveIo& io, int driveNumber, std::unique_ptr<DriveHandle> inner)
        : m_io(io), m_driveNumber(driveNumber), m_inner(std::move(inner))
    {
        ++m_io.m_openHandles;
    }
    ~Handle() override { --m_io.m_openHandles; }

    AtaDevices devices() const override { return m_inner->devices(); }
    std::string deviceName() const override { return m_inner->deviceName(); }

    AtaReply execute(const AtaRequest& request, std::span<std::uint8_t> data) override
    {
        {
            // The lock ends before the hook runs: the hook may block, or call sentCommands(),
            // which takes the same non-recursive mutex. Noting first also keeps a command whose
            // hook throws.
            const std::lock_guard lock(m_io.m_mutex);
            m_io.m_sent.push_back({m_driveNumber, request, data.size()});
        }
        if (const auto step = StepOf(request.registers)) {
            m_io.runHook(*step, m_driveNumber, request.device);
            // With {5, 4, 0x51} set for this step, the reply carries the system text of error 5,
            // the fault whose value is 4 and a status register of 0x51, and the recorded drive is
            // not asked.
            if (const auto failure = m_io.failureFor(m_driveNumber, *step, request.device)) {
                // Registers are present in this reply even when ideStatus is 0; those other than
                // the status keep their defaults.
                return {IoStatus::failure(ErrorCodeText(failure->errorCode)),
                        static_cast<AtaFault>(failure->driverError),
                        AtaRegisters{.status = failure->ideStatus}};
            }
        }
        return m_inner->execute(request, data);
    }

private:
    FakeDriveIo& m_io;
    int m_driveNumber;
    std::unique_ptr<DriveHandle> m_inner;
};

// The four commands share before(): its failure is returned with `out` left as the caller passed
// it, and its success lets the recorded handle answer. Open handles are counted together with the
// ATA ones.
class FakeDriveIo::NvmeHandleSpy final : public NvmeHandle {
public:
    NvmeHandleSpy(FakeDriveIo& io, int driveNumber, std::unique_ptr<NvmeHandle> inner)
        : m_io(io), m_driveNumber(driveNumber), m_inner(std::move(inner))
    {
        ++m_io.m_openHandles;
    }
    ~NvmeHandleSpy() override { --m_io.m_openHandles; }

    IoStatus identifyController(std::span<std::uint8_t, kNvmeIdentifySize> out) override
    {
        const IoStatus failed = before(DriveStep::NvmeIdentifyController);
        return failed.ok ? m_inner->identifyController(out) : failed;
    }
    IoStatus readSmartLog(std::span<std::uint8_t, kNvmeSmartLogSize> out) override
    {
        const IoStatus failed = before(DriveStep::NvmeReadSmartLog);
        return failed.ok ? m_inner->readSmartLog(out) : failed;
    }
    IoStatus readErrorLog(std::span<std::uint8_t> out) override
    {
        const IoStatus failed = before(DriveStep::NvmeReadErrorLog);
        return failed.ok ? m_inner->readErrorLog(out) : failed;
    }
    IoStatus readSelfTestLog(std::span<std::uint8_t, kNvmeSelfTestLogSize> out) override
    {
        const IoStatus failed = before(DriveStep::NvmeReadSelfTestLog);
        return failed.ok ? m_inner->readSelfTestLog(out) : failed;
    }
    std::string deviceName() const override { return m_inner->deviceName(); }

private:
    // Notes the command and runs what a test set for it: a failure, or success to go on.
    IoStatus before(DriveStep step)
    {
        {
            const std::lock_guard lock(m_io.m_mutex);
            m_io.m_sentNvme.push_back(step);
        }
        // A failure set for device 0 or -1 matches here; one set for device 1 does not.
        m_io.runHook(step, m_driveNumber, 0);
        if (const auto failure = m_io.failureFor(m_driveNumber, step, 0)) {
            return IoStatus::failure(ErrorCodeText(failure->errorCode));
        }
        return IoStatus::success();
    }

    FakeDriveIo& m_io;
    int m_driveNumber;
    std::unique_ptr<NvmeHandle> m_inner;
};

FakeDriveIo::FakeDriveIo(ReplayedDrives& replayed)
{
    // Drive numbers are kept: drive n of the replay is drive n here.
    for (int n = 0; n < replayed.driveCount(); ++n) {
        m_drives.setDrive(n, replayed.drives()->drive(n));
    }
}

void FakeDriveIo::setDrive(int driveNumber, RecordedDrive drive)
{
    m_drives.setDrive(driveNumber, std::move(drive));
}

void FakeDriveIo::failStep(int driveNumber, DriveStep step, int device, StepFailure failure)
{
    // A second failure for the same drive, step and device replaces the first. It applies to every
    // matching command until clearFailures(), not just to the next one.
    m_failures[{driveNumber, step, device}] = failure;
}

std::optional<StepFailure> FakeDriveIo::failureFor(int driveNumber, DriveStep step,
                                                   int device) const
{
    // The exact device goes before the wildcard: with failures set for devices 1 and -1, device 1
    // gets its own and device 0 gets the one for -1.
    for (const int key : {device, -1}) {
        const auto found = m_failures.find({driveNumber, step, key});
        if (found != m_failures.end()) {
            return found->second;
        }
    }
    return std::nullopt;
}

void FakeDriveIo::runHook(DriveStep step, int driveNumber, int device) const
{
    // Calling an empty std::function would throw, so no hook means nothing to run. What a hook
    // throws passes through to the sender of the command.
    if (m_hook) {
        m_hook(step, driveNumber, device);
    }
}

std::vector<SentCommand> FakeDriveIo::sentCommands() const
{
    // The list is copied under the lock, so the caller can walk it while other threads go on
    // sending.
    const std::lock_guard lock(m_mutex);
    return m_sent;
}

std::vector<DriveStep> FakeDriveIo::sentNvmeCommands() const
{
    const std::lock_guard lock(m_mutex);
    return m_sentNvme;
}

std::vector<int> FakeDriveIo::openedDrives() const
{
    const std::lock_guard lock(m_mutex);
    return m_opened;
}

bool FakeDriveIo::opening(int driveNumber, IoStatus& status)
{
    {
        const std::lock_guard lock(m_mutex);
        // Noted before the hook and the failure check, so openedDrives() holds attempts that
        // failed as well.
        m_opened.push_back(driveNumber);
    }
    runHook(DriveStep::Open, driveNumber, -1);
    if (const auto failure = failureFor(driveNumber, DriveStep::Open, -1)) {
        status = IoStatus::failure(ErrorCodeText(failure->errorCode));
        return false;
    }
    return true;
}

std::unique_ptr<DriveHandle> FakeDriveIo::open(int driveNumber, IoStatus& status)
{
    if (!opening(driveNumber, status)) {
        return nullptr;
    }
    auto inner = m_drives.open(driveNumber, status);
    // A null inner handle is passed on as null, with the status left by the recorded open; no
    // wrapper is made, so the handle count stays as it was.
    return inner ? std::make_unique<Handle>(*this, driveNumber, std::move(inner)) : nullptr;
}

std::unique_ptr<NvmeHandle> FakeDriveIo::openNvme(int driveNumber, IoStatus& status)
{
    if (!opening(driveNumber, status)) {
        return nullptr;
    }
    auto inner = m_drives.openNvme(driveNumber, status);
    return inner ? std::make_unique<NvmeHandleSpy>(*this, driveNumber, std::move(inner)) : nullptr;
}

std::unique_ptr<ScsiHandle> FakeDriveIo::openScsi(int driveNumber, IoStatus& status)
{
    if (!opening(driveNumber, status)) {
        return nullptr;
    }
    // The handle goes out unwrapped: its commands do not appear in sentCommands() and it does not
    // count in openHandles().
    return m_drives.openScsi(driveNumber, status);
}

} // namespace tovalin
