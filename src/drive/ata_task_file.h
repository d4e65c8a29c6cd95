// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The ATA commands the program sends and the registers each goes out with: all that a process
// needs to send them, apart from the command records of command_records.h that only the
// Windows driver's interface takes.

#include "ata_registers.h"

#include <cstdint>
#include <optional>

namespace tovalin {

// Every one of them only reads from the drive, switches its S.M.A.R.T. reporting on, or asks
// its power mode (which does not spin it up) or its own verdict on its health. The logs are
// read one sector each, and only these four of them.
enum class AtaCommand {
    SmartEnableOperations,
    Identify,
    SmartReadData,
    SmartReadThresholds,
    CheckPowerMode,
    // SMART RETURN STATUS: no data; the drive answers in the LBA Mid and High registers
    // (smart_return_status.h).
    SmartReturnStatus,
    SmartReadSelfTestLog, // SMART READ LOG of the self-test log, 06h
    SmartReadErrorLog,    // SMART READ LOG of the summary error log, 01h
    ReadLogExtSelfTest,   // READ LOG EXT: the first page of the extended self-test log, 07h
    ReadLogExtErrors, // READ LOG EXT: the first page of the extended comprehensive error log, 03h
};

inline constexpr std::uint8_t kAtaIdentifyDevice = 0xEC;
inline constexpr std::uint8_t kAtaIdentifyPacketDevice = 0xA1;
inline constexpr std::uint8_t kAtaSmart = 0xB0;
inline constexpr std::uint8_t kSmartFeatureReadData = 0xD0;
inline constexpr std::uint8_t kSmartFeatureReadThresholds = 0xD1;
inline constexpr std::uint8_t kSmartFeatureEnableOperations = 0xD8;
inline constexpr std::uint8_t kSmartFeatureReturnStatus = 0xDA;
inline constexpr std::uint8_t kSmartFeatureReadLog = 0xD5;
inline constexpr std::uint8_t kAtaReadLogExt = 0x2F;
inline constexpr std::uint8_t kLogSummaryErrors = 0x01;
inline constexpr std::uint8_t kLogExtErrors = 0x03;
inline constexpr std::uint8_t kLogSelfTest = 0x06;
inline constexpr std::uint8_t kLogExtSelfTest = 0x07;
inline constexpr std::uint8_t kSmartCylLow = 0x4F;
inline constexpr std::uint8_t kSmartCylHigh = 0xC2;
inline constexpr std::uint8_t kAtaCheckPowerMode = 0xE5;

// The registers of `command` to device index `device` (0 to 3), as the command table lays
// them out; `atapi` selects IDENTIFY PACKET DEVICE. Every register the table does not name
// is zero. CHECK POWER MODE takes no input register besides its command and the device.
AtaTaskFile AtaTaskFileFor(AtaCommand command, int device, bool atapi);

// The command `registers` carry, when it is one of those above; nothing for any other. Every
// platform refuses a command this does not name, so this is the one list of what may reach a drive.
std::optional<AtaCommand> PermittedAtaCommand(const AtaTaskFile& registers);

// Whether `command` returns a block of data.
AtaTransfer TransferOf(AtaCommand command);

} // namespace tovalin
