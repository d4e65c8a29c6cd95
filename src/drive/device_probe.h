// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ata_command.h"
#include "command_records.h"
#include "drive_io.h"
#include "smart_driver.h"

#include <optional>
#include <span>
#include <string>

namespace tovalin {

// What a running operation does once a device behind the handle has answered IDENTIFY.
class IdentifyVisitor {
public:
    enum class Next { Stop, NextDevice };

    virtual ~IdentifyVisitor() = default;
    virtual Next identified(SmartDriver& driver, int device,
                            std::span<const std::uint8_t, kSectorSize> identify,
                            std::string& errorText) = 0;
};

// Whether the probe switches S.M.A.R.T. on before IDENTIFY, or leaves that to the visitor,
// which can see in the IDENTIFY data whether it is needed.
enum class SmartSwitch { BeforeIdentify, LeftToVisitor };

// Opens drive `driveNumber`, asks the driver for the device map and, for each present device in the
// order 0 to 3, switches S.M.A.R.T. on (not for ATAPI devices; only with BeforeIdentify) and
// sends IDENTIFY; an answered IDENTIFY goes to the visitor. Failures go into `errorText`, a
// later one replacing an earlier one. Returns true when the visitor stopped the walk. The
// handle is closed on every path, exceptions included.
bool DeviceProbe(DriveIo& io, int driveNumber, std::string& errorText, IdentifyVisitor& visitor,
                 SmartSwitch smartSwitch = SmartSwitch::BeforeIdentify);

// Sends one of the four commands to `device` with `buffer` as its zero-filled output
// buffer, as the command table lays it out.
IoStatus SendDriveCommand(SmartDriver& driver, AtaCommand command, int device, bool atapi,
                          OutputBuffer& buffer);

// The driver status bytes and the sector of an output buffer.
DRIVERSTATUS DriverStatusOf(const OutputBuffer& buffer);
std::span<const std::uint8_t, kSectorSize> SectorOf(const OutputBuffer& buffer);
// The registers a command without data answered with (CHECK POWER MODE, SMART RETURN STATUS),
// after the head in the order of IDEREGS; nothing when the answer carries none (cBufferSize is
// not 8): a driver or bridge that does not hand them back.
std::optional<AtaRegisters> AnsweredRegisters(const OutputBuffer& buffer);

} // namespace tovalin
