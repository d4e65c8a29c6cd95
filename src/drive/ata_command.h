#pragma once

#include "command_records.h"

#include <cstddef>
#include <cstdint>

namespace tovalin {

// The four ATA commands the program ever sends; every one only reads from the drive
// or switches its S.M.A.R.T. reporting on.
enum class AtaCommand { SmartEnableOperations, Identify, SmartReadData, SmartReadThresholds };

inline constexpr std::uint8_t kAtaIdentifyDevice = 0xEC;
inline constexpr std::uint8_t kAtaIdentifyPacketDevice = 0xA1;
inline constexpr std::uint8_t kAtaSmart = 0xB0;
inline constexpr std::uint8_t kSmartFeatureReadData = 0xD0;
inline constexpr std::uint8_t kSmartFeatureReadThresholds = 0xD1;
inline constexpr std::uint8_t kSmartFeatureEnableOperations = 0xD8;
inline constexpr std::uint8_t kSmartCylLow = 0x4F;
inline constexpr std::uint8_t kSmartCylHigh = 0xC2;

// The command record for `command` to device index `device` (0 to 3); `atapi` selects
// IDENTIFY PACKET DEVICE. Every byte not named by the command table is zero.
SENDCMDINPARAMS BuildCommandRecord(AtaCommand command, int device, bool atapi);

// SMART_SEND_DRIVE_COMMAND for the enable, SMART_RCV_DRIVE_DATA for the three reads.
std::uint32_t ControlCodeOf(AtaCommand command);

// The output length handed to the driver: the whole 529-byte buffer for IDENTIFY,
// one byte less for the others.
std::size_t OutputLengthOf(AtaCommand command);

} // namespace tovalin
