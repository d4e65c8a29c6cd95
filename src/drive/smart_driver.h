// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The disk driver's S.M.A.R.T. interface as the device probe and the reads speak it: the
// version record with its device map, and command records in, 16-byte status head plus the
// sector out. It answers them from an open drive's neutral ATA commands, so this is the one
// place where a version answer is made up and where a record becomes registers again. A
// Windows backend, whose driver takes the records themselves, builds them from the same
// registers.

#include "command_records.h"
#include "drive_io.h"

#include <cstdint>
#include <span>

namespace tovalin {

class SmartDriver {
public:
    explicit SmartDriver(DriveHandle& drive) : m_drive(drive) {}

    // The name of the device behind the driver (DriveHandle::deviceName()).
    std::string deviceName() const { return m_drive.deviceName(); }

    // SMART_GET_VERSION: version 1.1, IDENTIFY and S.M.A.R.T. commands supported, and the
    // device map of the devices behind the drive. Nothing is asked of a drive for it, so it
    // cannot fail.
    GETVERSIONOUTPARAMS getVersion() const;

    // SMART_SEND_DRIVE_COMMAND or SMART_RCV_DRIVE_DATA with the 32 bytes of a
    // SENDCMDINPARAMS. `output` is as long as the output length the command passes; its
    // 16-byte head (cBufferSize, the driver status bytes) is filled, also on failure, and the
    // sector after it; CHECK POWER MODE and SMART RETURN STATUS put the answered registers there
    // (cBufferSize 8).
    IoStatus sendCommand(std::uint32_t controlCode,
                         std::span<const std::uint8_t, SENDCMDINPARAMS::kPassedLength> record,
                         std::span<std::uint8_t> output);

private:
    DriveHandle& m_drive;
};

} // namespace tovalin
