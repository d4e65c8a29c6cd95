// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Recorded drives for tests: the product's replay of recorded drives with every command noted,
// so a test can check exactly what went to the "drive", and any step made to fail, throw or
// block.

#include "platform/recorded/recorded_drive_io.h"
#include "platform/recorded/replayed_drives.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

namespace tovalin {

enum class DriveStep {
    Open,
    SmartEnable,
    Identify,
    ReadAttributes,
    ReadThresholds,
    CheckPowerMode,
    ReturnStatus,
    SmartSelfTestLog,
    SmartErrorLog,
    ExtSelfTestLog,
    ExtErrorLog,
    NvmeReadErrorLog,
    NvmeReadSelfTestLog,
    NvmeIdentifyController,
    NvmeReadSmartLog,
};

// How a step fails: the error code's system message becomes the failure's system text, the
// driver error is the answer's fault and the status byte its status register.
struct StepFailure {
    int errorCode = 0;
    std::uint8_t driverError = 0;
    std::uint8_t ideStatus = 0;
};

struct SentCommand {
    int driveNumber = 0;
    AtaRequest request;
    std::size_t dataLength = 0;
};

class FakeDriveIo final : public DriveIo {
public:
    // Called before each step with the drive and device (-1 for open); may throw or block to
    // stand for a driver that does.
    using StepHook = std::function<void(DriveStep step, int driveNumber, int device)>;

    FakeDriveIo() = default;
    explicit FakeDriveIo(const std::filesystem::path& folder) : m_drives(folder) {}
    // The drives of `replayed`, each as it was recorded.
    explicit FakeDriveIo(ReplayedDrives& replayed);

    void setDrive(int driveNumber, RecordedDrive drive);
    RecordedDrive& drive(int driveNumber) { return m_drives.drive(driveNumber); }

    // Fails `step` of `device` (-1: any device, and for open) on `driveNumber`. The NVMe
    // admin commands count as device 0.
    void failStep(int driveNumber, DriveStep step, int device, StepFailure failure);
    void clearFailures() { m_failures.clear(); }
    void setStepHook(StepHook hook) { m_hook = std::move(hook); }

    std::vector<SentCommand> sentCommands() const;
    // The NVMe admin commands sent, in order, as the steps they are.
    std::vector<DriveStep> sentNvmeCommands() const;
    std::vector<int> openedDrives() const;
    int openHandles() const { return m_openHandles.load(); }

    std::unique_ptr<DriveHandle> open(int driveNumber, IoStatus& status) override;
    DriveKind driveKind(int driveNumber) const override { return m_drives.driveKind(driveNumber); }
    std::unique_ptr<NvmeHandle> openNvme(int driveNumber, IoStatus& status) override;
    // A recorded SAS/SCSI disk's answers, the open noted and failed as any other.
    std::unique_ptr<ScsiHandle> openScsi(int driveNumber, IoStatus& status) override;

private:
    class Handle;
    class NvmeHandleSpy;

    // Notes the open and runs what a test set for it; false with `status` set when it fails.
    bool opening(int driveNumber, IoStatus& status);
    std::optional<StepFailure> failureFor(int driveNumber, DriveStep step, int device) const;
    void runHook(DriveStep step, int driveNumber, int device) const;

    RecordedDriveIo m_drives;
    std::map<std::tuple<int, DriveStep, int>, StepFailure> m_failures;
    StepHook m_hook;

    mutable std::mutex m_mutex;
    std::vector<SentCommand> m_sent;
    std::vector<DriveStep> m_sentNvme;
    std::vector<int> m_opened;
    std::atomic<int> m_openHandles{0};
};

} // namespace tovalin
