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
    return command == AtaCommand::SmartEnableOperations || command == AtaCommand::CheckPowerMode
               ? SMART_SEND_DRIVE_COMMAND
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

std::optional<AtaCommand> PermittedCommand(std::uint32_t controlCode, const IDEREGS& regs)
{
    std::optional<AtaCommand> command;
    if (regs.bCommandReg == kAtaIdentifyDevice || regs.bCommandReg == kAtaIdentifyPacketDevice) {
        command = AtaCommand::Identify;
    } else if (regs.bCommandReg == kAtaCheckPowerMode) {
        command = AtaCommand::CheckPowerMode;
    } else if (regs.bCommandReg == kAtaSmart && regs.bCylLowReg == kSmartCylLow &&
               regs.bCylHighReg == kSmartCylHigh) {
        switch (regs.bFeaturesReg) {
        case kSmartFeatureEnableOperations:
            command = AtaCommand::SmartEnableOperations;
            break;
        case kSmartFeatureReadData:
            command = AtaCommand::SmartReadData;
            break;
        case kSmartFeatureReadThresholds:
            command = AtaCommand::SmartReadThresholds;
            break;
        default:
            break;
        }
    }
    if (command && ControlCodeOf(*command) != controlCode) {
        return std::nullopt;
    }
    return command;
}

} // namespace tovalin
