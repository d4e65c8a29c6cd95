// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An ATA command as every platform sends it: the registers it goes out with, which device
// behind the drive's handle it is for, and whether a block of data comes back; and what the
// device answered. Nothing here belongs to one operating system's driver.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tovalin {

// The registers a command is sent with, in the order of the ATA task file.
struct AtaTaskFile {
    std::uint8_t features = 0;
    std::uint8_t count = 0;
    std::uint8_t lbaLow = 0;
    std::uint8_t lbaMid = 0;
    std::uint8_t lbaHigh = 0;
    std::uint8_t device = 0;
    std::uint8_t command = 0;

    bool operator==(const AtaTaskFile&) const = default;
};

// The registers a device answers with.
struct AtaRegisters {
    std::uint8_t error = 0;
    std::uint8_t count = 0;
    std::uint8_t lbaLow = 0;
    std::uint8_t lbaMid = 0;
    std::uint8_t lbaHigh = 0;
    std::uint8_t device = 0;
    std::uint8_t status = 0;

    bool operator==(const AtaRegisters&) const = default;
};

enum class AtaTransfer : std::uint8_t {
    None = 0,   // no data: the answer is the registers
    DataIn = 1, // one block of data from the device
};

struct AtaRequest {
    // Which device behind the handle (0 to 3): a handle that reaches one device only knows 0.
    int device = 0;
    AtaTaskFile registers;
    AtaTransfer transfer = AtaTransfer::None;
};

// Why a command failed beyond the system's message, numbered as the disk drivers number their
// status (the texts of driver_error_texts.h); a platform that knows other causes passes its
// own numbers through.
enum class AtaFault : std::uint8_t {
    None = 0,
    DeviceError = 1,   // the device set ERR in its status
    Refused = 3,       // not one of the commands this program sends
    BadBuffer = 4,     // no room for the data the command returns
    NoSuchDevice = 10, // nobody answers at that device position
};

// Which devices answer behind an open drive: bit d of `present` for device d, the same bit
// of `packet` when it is a packet (ATAPI) device.
struct AtaDevices {
    std::uint8_t present = 0x01;
    std::uint8_t packet = 0x00;
};

} // namespace tovalin
