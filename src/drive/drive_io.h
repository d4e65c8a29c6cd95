// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one door through which the drive layer reaches a physical drive. Linux implements it
// with SG_IO, tests replay recorded drives through it, and a Windows build implements it with
// DeviceIoControl. What passes is an ATA command (registers, device, direction, data), one of
// the NVMe admin commands, or a SCSI command the drive layer built (scsi_handle.h); the driver
// records of smart_driver.h are built above it.

#include "ata_registers.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace tovalin {

class NvmeHandle;
class ScsiHandle;

// The outcome of one operation: success, or failure with the operating system's own
// message for it (not yet trimmed; the drive layer applies the system-text rule).
struct IoStatus {
    bool ok = true;
    std::string systemText;

    static IoStatus success() { return {}; }
    static IoStatus failure(std::string text) { return {false, std::move(text)}; }
};

// What a device answered to one command: the outcome, why it failed where the platform can
// tell, and the registers, when they came back.
struct AtaReply {
    IoStatus status;
    AtaFault fault = AtaFault::None;
    std::optional<AtaRegisters> registers;
};

// What kind of drive a drive number names, which decides the commands a read sends: ATA
// commands through a DriveHandle, NVMe admin commands through an NvmeHandle, or SCSI commands
// (a SAS or other SCSI disk that does not speak ATA) through a ScsiHandle.
enum class DriveKind { Ata, Nvme, Scsi };

// An open drive; closing happens in the destructor.
class DriveHandle {
public:
    virtual ~DriveHandle() = default;

    // The devices behind this handle. Most platforms reach exactly one ATA device per drive.
    virtual AtaDevices devices() const { return {}; }

    // The platform's name of the device this handle reached ("sdb"), empty where it has none.
    // A read reports it, so a drive number that came to name another disk is caught.
    virtual std::string deviceName() const { return {}; }

    // Sends one command. `data` is the block a data-in command fills (its length is the
    // transfer length), empty for a command without data.
    virtual AtaReply execute(const AtaRequest& request, std::span<std::uint8_t> data) = 0;
};

class DriveIo {
public:
    virtual ~DriveIo() = default;

    // Opens physical drive `driveNumber`. On failure returns null and sets `status`.
    virtual std::unique_ptr<DriveHandle> open(int driveNumber, IoStatus& status) = 0;

    // Opens drive `driveNumber` for the power-mode question alone (power_mode.h). Where the
    // drives are reached directly this is open(); a DriveIo that reaches them through another
    // process asks it for that question only, so nothing else reaches a drive that may sleep.
    virtual std::unique_ptr<DriveHandle> openForPowerMode(int driveNumber, IoStatus& status);

    // The kind of drive `driveNumber` is; ATA unless the platform knows NVMe drives.
    virtual DriveKind driveKind(int driveNumber) const;

    // Opens the controller of NVMe drive `driveNumber` for the two admin commands a read
    // sends. On failure returns null and sets `status`.
    virtual std::unique_ptr<NvmeHandle> openNvme(int driveNumber, IoStatus& status);

    // Opens SAS/SCSI drive `driveNumber` for the reporting commands of scsi_cdb.h. On failure
    // returns null and sets `status`.
    virtual std::unique_ptr<ScsiHandle> openScsi(int driveNumber, IoStatus& status);

    // Opens drive `driveNumber` for a read of its logs (drive_logs.h), an ATA drive or an NVMe
    // controller. Where the drives are reached directly these are open() and openNvme(); a
    // DriveIo that reaches them through another process asks it for the logs.
    virtual std::unique_ptr<DriveHandle> openForLogs(int driveNumber, IoStatus& status);
    virtual std::unique_ptr<NvmeHandle> openNvmeForLogs(int driveNumber, IoStatus& status);
};

} // namespace tovalin
