// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The door to the drives: the few exchanges with a device that need the rights to reach it,
// one system call each. Everything above it, which command to send next, how an ATA command
// travels inside SCSI and what an answer means, is the same whether the process holds the
// rights itself (LocalDeviceDoor) or reaches the drives through tovalin-helper, which serves
// this door and nothing more.

#include "drive/drive_io.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace tovalin {

// Which device of a drive to open, and so which exchanges it takes: SCSI commands (an ATA
// command travels in ATA PASS-THROUGH) to a SATA/PATA disk or a SAS/SCSI disk, admin commands
// to an NVMe namespace's controller. A drive of another kind is not opened.
enum class DoorKind : std::uint8_t { Ata = 1, Nvme = 2, Scsi = 3 };

// The NVMe admin commands the program sends; the door builds each itself, so nothing but these
// reaches a controller, each with the one data length it takes.
enum class NvmeAdminKind : std::uint8_t {
    IdentifyController = 1, // 4096 bytes
    SmartLog = 2,           // 512 bytes
    ErrorLog = 3,           // whole 64-byte entries, at most 16
    SelfTestLog = 4,        // 564 bytes
    DeviceSelfTest = 5,     // no data; the test's code (1h, 2h or Fh) beside it
};

// What one SCSI command came to, as the kernel tells it.
struct SgIoAnswer {
    IoStatus sent; // failed when the command could not be sent; the fields below are then unset
    std::uint8_t status = 0;
    std::uint16_t hostStatus = 0;
    std::uint16_t driverStatus = 0;
    int residual = 0;
    std::size_t senseLength = 0; // of the sense buffer, as the kernel wrote it
};

// One open device of a drive; closed when let go.
class DoorHandle {
public:
    virtual ~DoorHandle() = default;

    // The kernel's name of the drive ("sdb", "nvme0n1").
    virtual std::string name() const = 0;

    // One SCSI command: `dataIn` is the buffer the device fills (empty for no data), `sense`
    // takes the sense data.
    virtual SgIoAnswer sgIo(std::span<const std::uint8_t> cdb, std::span<std::uint8_t> dataIn,
                            std::span<std::uint8_t> sense) = 0;

    // One NVMe admin command of `kind` into `data`; `selfTestCode` only for a DeviceSelfTest.
    virtual IoStatus nvmeAdmin(NvmeAdminKind kind, std::uint32_t selfTestCode,
                               std::span<std::uint8_t> data) = 0;
};

class DeviceDoor {
public:
    virtual ~DeviceDoor() = default;

    // Opens drive `driveNumber` for the exchanges of `kind`; null with `status` saying why when
    // there is no such drive, it is of another kind, or it cannot be opened.
    virtual std::unique_ptr<DoorHandle> open(int driveNumber, DoorKind kind, IoStatus& status) = 0;

    // The kernel's size of the drive in bytes; nothing when it cannot be told.
    virtual std::optional<std::int64_t> diskBytes(int driveNumber) = 0;
};

} // namespace tovalin
