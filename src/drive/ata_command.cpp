#include "ata_command.h"

#include "control_codes.h"

namespace tovalin {

SENDCMDINPARAMS BuildCommandRecord(AtaCommand command, int device, bool atapi)
{
    SENDCMDINPARAMS record;
    IDEREGS& regs = record.irDriveRegs;
    record.bDriveNumber = static_cast<std::uint8_t>(device);
    regs.bDriveHeadReg = static_cast<std::uint8_t>(0xA0 | ((device & 1) << 4));
    regs.bSectorCountReg = 1;
    regs.bSectorNumberReg = 1;
    switch (command) {
    case AtaCommand::Identify:
        record.cBufferSize = kSectorSize;
        regs.bCommandReg = atapi ? kAtaIdentifyPacketDevice : kAtaIdentifyDevice;
        return record;
    case AtaCommand::SmartEnableOperations:
        regs.bFeaturesReg = kSmartFeatureEnableOperations;
        break;
    case AtaCommand::SmartReadData:
        record.cBufferSize = kSectorSize;
        regs.bFeaturesReg = kSmartFeatureReadData;
        break;
    case AtaCommand::SmartReadThresholds:
        record.cBufferSize = kSectorSize;
        regs.bFeaturesReg = kSmartFeatureReadThresholds;
        break;
    case AtaCommand::CheckPowerMode:
        regs.bSectorCountReg = 0;
        regs.bSectorNumberReg = 0;
        regs.bCommandReg = kAtaCheckPowerMode;
        return record;
    }
    regs.bCylLowReg = kSmartCylLow;
    regs.bCylHighReg = kSmartCylHigh;
    regs.bCommandReg = kAtaSmart;
    return record;
}

std::uint32_t ControlCodeOf(AtaCommand command)
{
    return TransferOf(command) == AtaTransfer::None ? SMART_SEND_DRIVE_COMMAND
                                                    : SMART_RCV_DRIVE_DATA;
}

std::size_t OutputLengthOf(AtaCommand command)
{
    switch (command) {
    case AtaCommand::Identify:
        return IdentifyBufferSize;
    case AtaCommand::CheckPowerMode:
        return kRegistersOutputLength;
    default:
        return IdentifyBufferSize - 1;
    }
}

std::optional<AtaCommand> PermittedAtaCommand(const AtaTaskFile& registers)
{
    if (registers.command == kAtaIdentifyDevice || registers.command == kAtaIdentifyPacketDevice) {
        return AtaCommand::Identify;
    }
    if (registers.command == kAtaCheckPowerMode) {
        return AtaCommand::CheckPowerMode;
    }
    if (registers.command != kAtaSmart || registers.lbaMid != kSmartCylLow ||
        registers.lbaHigh != kSmartCylHigh) {
        return std::nullopt;
    }
    switch (registers.features) {
    case kSmartFeatureEnableOperations:
        return AtaCommand::SmartEnableOperations;
    case kSmartFeatureReadData:
        return AtaCommand::SmartReadData;
    case kSmartFeatureReadThresholds:
        return AtaCommand::SmartReadThresholds;
    default:
        return std::nullopt;
    }
}

AtaTransfer TransferOf(AtaCommand command)
{
    return command == AtaCommand::SmartEnableOperations || command == AtaCommand::CheckPowerMode
               ? AtaTransfer::None
               : AtaTransfer::DataIn;
}

AtaTaskFile TaskFileOf(const IDEREGS& regs)
{
    return {regs.bFeaturesReg, regs.bSectorCountReg, regs.bSectorNumberReg, regs.bCylLowReg,
            regs.bCylHighReg,  regs.bDriveHeadReg,   regs.bCommandReg};
}

std::optional<AtaCommand> PermittedCommand(std::uint32_t controlCode, const IDEREGS& regs)
{
    const std::optional<AtaCommand> command = PermittedAtaCommand(TaskFileOf(regs));
    if (command && ControlCodeOf(*command) != controlCode) {
        return std::nullopt;
    }
    return command;
}

} // namespace tovalin
