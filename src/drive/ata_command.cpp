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
    }
    regs.bCylLowReg = kSmartCylLow;
    regs.bCylHighReg = kSmartCylHigh;
    regs.bCommandReg = kAtaSmart;
    return record;
}

std::uint32_t ControlCodeOf(AtaCommand command)
{
    return command == AtaCommand::SmartEnableOperations ? SMART_SEND_DRIVE_COMMAND
                                                        : SMART_RCV_DRIVE_DATA;
}

std::size_t OutputLengthOf(AtaCommand command)
{
    return command == AtaCommand::Identify ? IdentifyBufferSize : IdentifyBufferSize - 1;
}

} // namespace tovalin
