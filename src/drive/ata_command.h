// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The commands of ata_task_file.h as the disk driver's S.M.A.R.T. interface takes them
// (command records and control codes), and their short names.

#include "ata_registers.h"
#include "ata_task_file.h"
#include "command_records.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tovalin {

// The command record for the same command: its registers, the device index and the buffer
// size of the commands that return a sector.
SENDCMDINPARAMS BuildCommandRecord(AtaCommand command, int device, bool atapi);

// SMART_SEND_DRIVE_COMMAND for the commands without data (the enable, the power-mode question
// and SMART RETURN STATUS), SMART_RCV_DRIVE_DATA for the three reads.
std::uint32_t ControlCodeOf(AtaCommand command);

// The output length handed to the driver: the whole 529-byte buffer for IDENTIFY, one byte
// less for the enable and the reads; for CHECK POWER MODE and SMART RETURN STATUS, whose answer
// is in the registers, the head and the eight output registers (IDEREGS).
std::size_t OutputLengthOf(AtaCommand command);
inline constexpr std::size_t kRegistersOutputLength = kSendCmdOutHeadSize + IDEREGS::kSize;

// "E5", "EC", "B0/D8": the command register in hex, with the feature register for B0h.
std::string AtaCommandName(const AtaTaskFile& registers);

// The task file of a record's registers.
AtaTaskFile TaskFileOf(const IDEREGS& regs);

// The command a record sent with `controlCode` carries, when it is one of the five and sent
// with its own control code; nothing for any other record.
std::optional<AtaCommand> PermittedCommand(std::uint32_t controlCode, const IDEREGS& regs);

} // namespace tovalin
