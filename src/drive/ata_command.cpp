// SPDX-License-Identifier: GPL-3.0-or-later
#include "ata_command.h"

#include "control_codes.h"

#include <cstdio>

namespace tovalin {

// Copies the task file into the driver's register names, where lbaLow, lbaMid and lbaHigh become
// the sector number, cylinder low and cylinder high. `device` is stored in one byte, so it must
// lie between 0 and 255.
SENDCMDINPARAMS BuildCommandRecord(AtaCommand command, int device, bool atapi)
{
    const AtaTaskFile registers = AtaTaskFileFor(command, device, atapi);
    SENDCMDINPARAMS record;
    record.bDriveNumber = static_cast<std::uint8_t>(device);
    if (TransferOf(command) == AtaTransfer::DataIn) {
        record.cBufferSize = kSectorSize;
    }
    IDEREGS& regs = record.irDriveRegs;
    regs.bFeaturesReg = registers.features;
    regs.bSectorCountReg = registers.count;
    regs.bSectorNumberReg = registers.lbaLow;
    regs.bCylLowReg = registers.lbaMid;
    regs.bCylHighReg = registers.lbaHigh;
    regs.bDriveHeadReg = registers.device;
    regs.bCommandReg = registers.command;
    return record;
}

std::uint32_t ControlCodeOf(AtaCommand command)
{
    return TransferOf(command) == AtaTransfer::None ? SMART_SEND_DRIVE_COMMAND
                                                    : SMART_RCV_DRIVE_DATA;
}

// The transfer direction alone cannot decide this: the enable carries no data either, yet takes
// the default of 528 bytes, not the registers' length.
std::size_t OutputLengthOf(AtaCommand command)
{
    switch (command) {
    case AtaCommand::Identify:
        return IdentifyBufferSize;
    case AtaCommand::CheckPowerMode:
    case AtaCommand::SmartReturnStatus:
        return kRegistersOutputLength;
    default:
        return IdentifyBufferSize - 1;
    }
}

std::string AtaCommandName(const AtaTaskFile& registers)
{
    // The longest name, such as "B0/D8", takes six bytes with its terminator.
    char name[8];
    if (registers.command == kAtaSmart) {
        std::snprintf(name, sizeof name, "%02X/%02X", registers.command, registers.features);
    } else {
        std::snprintf(name, sizeof name, "%02X", registers.command);
    }
    return name;
}

// The reverse of the register copy in BuildCommandRecord. The values are positional, so their
// order must stay that of AtaTaskFile's members.
AtaTaskFile TaskFileOf(const IDEREGS& regs)
{
    return {regs.bFeaturesReg, regs.bSectorCountReg, regs.bSectorNumberReg, regs.bCylLowReg,
            regs.bCylHighReg,  regs.bDriveHeadReg,   regs.bCommandReg};
}

std::optional<AtaCommand> PermittedCommand(std::uint32_t controlCode, const IDEREGS& regs)
{
    const std::optional<AtaCommand> command = PermittedAtaCommand(TaskFileOf(regs));
    // Permitted registers are not enough: IDENTIFY sent with SMART_SEND_DRIVE_COMMAND is turned
    // down, because its own code is SMART_RCV_DRIVE_DATA.
    if (command && ControlCodeOf(*command) != controlCode) {
        return std::nullopt;
    }
    return command;
}

} // namespace tovalin
