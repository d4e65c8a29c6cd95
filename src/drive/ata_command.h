#pragma once

#include "ata_registers.h"
#include "command_records.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tovalin {

// The five ATA commands the program ever sends; every one only reads from the drive, switches
// its S.M.A.R.T. reporting on, or asks its power mode (which does not spin it up).
enum class AtaCommand {
    SmartEnableOperations,
    Identify,
    SmartReadData,
    SmartReadThresholds,
    CheckPowerMode,
};

inline constexpr std::uint8_t kAtaIdentifyDevice = 0xEC;
inline constexpr std::uint8_t kAtaIdentifyPacketDevice = 0xA1;
inline constexpr std::uint8_t kAtaSmart = 0xB0;
inline constexpr std::uint8_t kSmartFeatureReadData = 0xD0;
inline constexpr std::uint8_t kSmartFeatureReadThresholds = 0xD1;
inline constexpr std::uint8_t kSmartFeatureEnableOperations = 0xD8;
inline constexpr std::uint8_t kSmartCylLow = 0x4F;
inline constexpr std::uint8_t kSmartCylHigh = 0xC2;
inline constexpr std::uint8_t kAtaCheckPowerMode = 0xE5;

// The registers of `command` to device index `device` (0 to 3), as the command table lays
// them out; `atapi` selects IDENTIFY PACKET DEVICE. Every register the table does not name
// is zero. CHECK POWER MODE takes no input register besides its command and the device.
AtaTaskFile AtaTaskFileFor(AtaCommand command, int device, bool atapi);

// The command record for the same command: its registers, the device index and the buffer
// size of the commands that return a sector.
SENDCMDINPARAMS BuildCommandRecord(AtaCommand command, int device, bool atapi);

// SMART_SEND_DRIVE_COMMAND for the enable and the power-mode question (the two commands
// without data), SMART_RCV_DRIVE_DATA for the three reads.
std::uint32_t ControlCodeOf(AtaCommand command);

// The output length handed to the driver: the whole 529-byte buffer for IDENTIFY, one byte
// less for the enable and the reads; for CHECK POWER MODE the head and the eight output
// registers the drive answers with (IDEREGS, count register in bSectorCountReg).
std::size_t OutputLengthOf(AtaCommand command);
inline constexpr std::size_t kRegistersOutputLength = kSendCmdOutHeadSize + IDEREGS::kSize;

// The command `registers` carry, when it is one of the five; nothing for any other. Every
// platform refuses a command this does not name, so this is the one list of what may reach a
// drive.
std::optional<AtaCommand> PermittedAtaCommand(const AtaTaskFile& registers);

// "E5", "EC", "B0/D8": the command register in hex, with the feature register for B0h.
std::string AtaCommandName(const AtaTaskFile& registers);

// Whether `command` returns a block of data.
AtaTransfer TransferOf(AtaCommand command);

// The task file of a record's registers.
AtaTaskFile TaskFileOf(const IDEREGS& regs);

// The command a record sent with `controlCode` carries, when it is one of the five and sent
// with its own control code; nothing for any other record.
std::optional<AtaCommand> PermittedCommand(std::uint32_t controlCode, const IDEREGS& regs);

} // namespace tovalin
