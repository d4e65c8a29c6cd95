// SPDX-License-Identifier: GPL-3.0-or-later
#include "power_mode.h"

#include "ata_command.h"
#include "device_probe.h"
#include "failure_texts.h"

#include <exception>

namespace tovalin {

namespace {

// Asks an ATA drive for its power mode and turns whatever happens into a `PowerModeAnswer`.
// `CheckPowerMode` wraps `Ask` so that exceptions become answers too. `Ask` rules out other kinds
// of drive, opens the handle, picks a device, sends the command and checks the returned status
// register before `DecodePowerMode` reads the count. Each way out before that goes through
// `NoAnswer`, which pairs an unknown mode with a reason.
constexpr std::uint8_t kStatusBusy = 0x80;
constexpr std::uint8_t kStatusReady = 0x40;
constexpr std::uint8_t kStatusError = 0x01;

PowerModeAnswer NoAnswer(std::string text)
{
    return {PowerMode::Unknown, std::nullopt, std::move(text)};
}

PowerModeAnswer Ask(DriveIo& io, int driveNumber)
{
    // The kind is settled before anything is opened, so a drive that will not be asked gets no
    // handle either.
    if (io.driveKind(driveNumber) == DriveKind::Nvme) {
        return NoAnswer("An NVMe drive manages its own power states; it is not asked");
    }
    if (io.driveKind(driveNumber) == DriveKind::Scsi) {
        return NoAnswer("A SAS/SCSI disk is not asked its power mode");
    }
    IoStatus status;
    const std::unique_ptr<DriveHandle> handle = io.openForPowerMode(driveNumber, status);
    if (!handle) {
        return NoAnswer(OpenFailedText(status.systemText));
    }
    SmartDriver driver(*handle);
    const std::uint8_t deviceMap = driver.getVersion().bIDEDeviceMap;
    int device = 0;
    // Stops at the first device that is present and not ATAPI; running off the end leaves `device`
    // equal to `kMaxDevicesPerHandle`, which the next test relies on.
    while (device < kMaxDevicesPerHandle &&
           (!DevicePresent(deviceMap, device) || DeviceIsAtapi(deviceMap, device))) {
        ++device;
    }
    if (device == kMaxDevicesPerHandle) {
        return NoAnswer("No ATA device answers behind this drive");
    }

    OutputBuffer output{};
    status = SendDriveCommand(driver, AtaCommand::CheckPowerMode, device, false, output);
    // Parsed before the status is checked because the failure text below also needs
    // `DriverStatus`.
    const SENDCMDOUTPARAMS head = SENDCMDOUTPARAMS::fromBytes(output);
    if (!status.ok) {
        return NoAnswer(PowerModeFailedText(head.DriverStatus, status.systemText));
    }
    // A driver or bridge that does not hand the registers back leaves the count unknown, which
    // must not pass for 00h, standby.
    const std::optional<AtaRegisters> registers = AnsweredRegisters(output);
    if (!registers) {
        return NoAnswer("The answer to CHECK POWER MODE carries no registers");
    }
    const std::uint8_t count = registers->count;
    const std::uint8_t ideStatus = registers->status;
    // Busy and error must be clear and ready set; other bits are ignored. 0x50 masks to 0x40 and
    // passes, while 0x51 masks to 0x41 and is refused.
    if ((ideStatus & (kStatusBusy | kStatusReady | kStatusError)) != kStatusReady) {
        return NoAnswer("The drive answered CHECK POWER MODE with status " + Hex4(ideStatus));
    }
    // A count without a defined meaning still comes back here, with mode Unknown, the raw count
    // and no error text; that tells it apart from a drive that gave no answer.
    return {DecodePowerMode(count), count, {}};
}

} // namespace

PowerMode DecodePowerMode(std::uint8_t count)
{
    switch (count) {
    case 0x00:
    case 0x01:
    case 0x40:
        return PowerMode::Standby;
    case 0x80:
    case 0x81:
    case 0x82:
    case 0x83:
        return PowerMode::Idle;
    case 0x41:
    case 0xFF:
        return PowerMode::Active;
    default:
        return PowerMode::Unknown;
    }
}

const char* PowerModeName(PowerMode mode)
{
    switch (mode) {
    case PowerMode::Standby:
        return "standby";
    case PowerMode::Idle:
        return "idle";
    case PowerMode::Active:
        return "active or idle";
    // Leaves the switch for the return below, which also covers a value outside the enumeration.
    case PowerMode::Unknown:
        break;
    }
    return "unknown";
}

PowerModeAnswer CheckPowerMode(DriveIo& io, int driveNumber)
{
    try {
        return Ask(io, driveNumber);
    } catch (const std::exception& e) {
        // An exception is reported as an unknown mode with its message, so callers have one kind
        // of failure to handle.
        return NoAnswer(SmartFailedText(e.what()));
    } catch (...) {
        return NoAnswer(SmartFailedText(""));
    }
}

} // namespace tovalin
