#pragma once

// The one door through which the drive layer reaches a physical drive. Linux implements
// it with SG_IO, tests replay recorded sectors through it, and a Windows build implements
// it with DeviceIoControl; the records passed are the driver's own byte layouts.

#include "command_records.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace tovalin {

class NvmeHandle;

// The platform family as the operating system reports it: 1 = the Windows 9x family
// (one shared S.M.A.R.T. device), 2 = a family that opens each physical drive by number.
// Any other value means no drive access at all.
inline constexpr int kPlatformWin9x = 1;
inline constexpr int kPlatformPhysicalDrives = 2;

// The outcome of one operation: success, or failure with the operating system's own
// message for it (not yet trimmed; the drive layer applies the system-text rule).
struct IoStatus {
    bool ok = true;
    std::string systemText;

    static IoStatus success() { return {}; }
    static IoStatus failure(std::string text) { return {false, std::move(text)}; }
};

// What kind of drive a drive number names, which decides the commands a read sends: ATA
// commands through a DriveHandle, or NVMe admin commands through an NvmeHandle.
enum class DriveKind { Ata, Nvme };

// An open drive; closing happens in the destructor.
class DriveHandle {
public:
    virtual ~DriveHandle() = default;

    // SMART_GET_VERSION: fills the 24-byte GETVERSIONOUTPARAMS.
    virtual IoStatus getVersion(std::span<std::uint8_t, GETVERSIONOUTPARAMS::kSize> out) = 0;

    // SMART_SEND_DRIVE_COMMAND or SMART_RCV_DRIVE_DATA with the 32 bytes of a
    // SENDCMDINPARAMS. `output` is as long as the output length the command passes;
    // the implementation fills its 16-byte head (cBufferSize, the driver status bytes)
    // and the sector after it, also on failure where the driver reported a status.
    virtual IoStatus
    sendCommand(std::uint32_t controlCode,
                std::span<const std::uint8_t, SENDCMDINPARAMS::kPassedLength> record,
                std::span<std::uint8_t> output) = 0;
};

class DriveIo {
public:
    virtual ~DriveIo() = default;

    // The family of the running platform, which decides how drives are opened.
    virtual int platformId() const = 0;

    // Opens physical drive `driveNumber` for a platform family (the number is not used
    // on the 9x family). On failure returns null and sets `status`.
    virtual std::unique_ptr<DriveHandle> open(int platformId, int driveNumber,
                                              IoStatus& status) = 0;

    // Opens drive `driveNumber` for the power-mode question alone (power_mode.h). Where the
    // drives are reached directly this is open(); a DriveIo that reaches them through another
    // process asks it for that question only, so nothing else reaches a drive that may sleep.
    virtual std::unique_ptr<DriveHandle> openForPowerMode(int platformId, int driveNumber,
                                                          IoStatus& status);

    // The kind of drive `driveNumber` is; ATA unless the platform knows NVMe drives.
    virtual DriveKind driveKind(int driveNumber) const;

    // Opens the controller of NVMe drive `driveNumber` for the two admin commands a read
    // sends. On failure returns null and sets `status`.
    virtual std::unique_ptr<NvmeHandle> openNvme(int driveNumber, IoStatus& status);
};

} // namespace tovalin
