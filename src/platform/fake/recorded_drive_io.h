#pragma once

// A DriveIo that replays recorded sectors instead of talking to a drive. It can be told to
// fail any step with a given error code and driver status, and it keeps every command
// record it was sent, so tests can check exactly what went to the "drive". A recorded drive
// is an ATA drive of up to four devices, or an NVMe drive answering the two admin commands.

#include "drive/drive_io.h"
#include "recorded_nvme.h"
#include "recorded_sectors.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tovalin {

enum class DriveStep {
    Open,
    SmartEnable,
    Identify,
    ReadAttributes,
    ReadThresholds,
    CheckPowerMode,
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

// One recorded physical drive: up to four devices behind its handle, or, when `nvme` is set,
// an NVMe drive (which takes no ATA command).
struct RecordedDrive {
    std::uint8_t deviceMap = 0x01;
    std::array<std::optional<RecordedSectors>, 4> devices;
    std::optional<RecordedNvme> nvme;
    // Why the drive cannot be opened (an errno-style code), when it cannot.
    int openErrorCode = 0;
    // The count register a CHECK POWER MODE answer carries (FFh: active or idle, 80h: idle,
    // 00h: standby), with status "ready"; nothing: the answer carries no registers, as from a
    // bridge that does not hand them back. failStep(CheckPowerMode) makes the command fail.
    std::optional<std::uint8_t> powerModeCount = 0xFF;
};

class RecordedDriveIo final : public DriveIo {
public:
    // Called before each step with the drive and device (-1 for open); may
    // throw or block to stand for a driver that does.
    using StepHook = std::function<void(DriveStep step, int driveNumber, int device)>;

    RecordedDriveIo() = default;
    // Drive 0 replaying `folder`: an NVMe drive when the folder holds an NVMe recording, else
    // device 0 of an ATA drive; a folder that does not exist cannot be opened.
    explicit RecordedDriveIo(const std::filesystem::path& folder);

    void setDrive(int driveNumber, RecordedDrive drive);
    RecordedDrive& drive(int driveNumber);

    // Fails `step` of `device` (-1: any device, and for open) on `driveNumber`.
    // The NVMe admin commands count as device 0.
    void failStep(int driveNumber, DriveStep step, int device, StepFailure failure);
    void clearFailures() { m_failures.clear(); }
    void setStepHook(StepHook hook);

    std::vector<SentCommand> sentCommands() const;
    // The NVMe admin commands sent, in order, as the steps they are.
    std::vector<DriveStep> sentNvmeCommands() const;
    std::vector<int> openedDrives() const;
    int openHandles() const { return m_openHandles.load(); }

    std::unique_ptr<DriveHandle> open(int driveNumber, IoStatus& status) override;
    DriveKind driveKind(int driveNumber) const override;
    std::unique_ptr<NvmeHandle> openNvme(int driveNumber, IoStatus& status) override;

private:
    class Handle;
    class NvmeReplay;
    friend class Handle;
    friend class NvmeReplay;

    // The drive to open and whether it opens: the open hook, a failure set for Open, and
    // the recorded drive's own open error; null with `status` set when it does not open.
    const RecordedDrive* opened(int driveNumber, IoStatus& status);

    std::optional<StepFailure> failureFor(int driveNumber, DriveStep step, int device) const;
    void runHook(DriveStep step, int driveNumber, int device) const;
    void log(SentCommand command);

    std::map<int, RecordedDrive> m_drives;
    std::map<std::tuple<int, DriveStep, int>, StepFailure> m_failures;
    StepHook m_hook;

    mutable std::mutex m_mutex;
    std::vector<SentCommand> m_sent;
    std::vector<DriveStep> m_sentNvme;
    std::vector<int> m_opened;
    std::atomic<int> m_openHandles{0};
};

// The text of an errno-style code, as the fake's failures report it.
std::string ErrorCodeText(int errorCode);

} // namespace tovalin
