// SPDX-License-Identifier: GPL-3.0-or-later
#include "ata_task_file.h"

namespace tovalin {

// Builds the registers for each command and, in the other direction, tells which command a set of
// registers stands for. AtaTaskFileFor does the first and PermittedAtaCommand the second,
// returning nothing for registers it does not accept. Log reads are recognised by building the
// expected registers again and comparing, so a change in how a log is asked for also changes what
// is permitted. TransferOf completes the picture by telling whether a command brings back a block
// of data.
AtaTaskFile AtaTaskFileFor(AtaCommand command, int device, bool atapi)
{
    AtaTaskFile registers;
    // Bit 4 picks one of the two devices on a channel, so only the lowest bit of `device` counts:
    // 0 and 2 give A0h, 1 and 3 give B0h.
    registers.device = static_cast<std::uint8_t>(0xA0 | ((device & 1) << 4));
    registers.count = 1;
    registers.lbaLow = 1;
    switch (command) {
    case AtaCommand::Identify:
        registers.command = atapi ? kAtaIdentifyPacketDevice : kAtaIdentifyDevice;
        return registers;
    case AtaCommand::SmartEnableOperations:
        registers.features = kSmartFeatureEnableOperations;
        break;
    case AtaCommand::SmartReadData:
        registers.features = kSmartFeatureReadData;
        break;
    case AtaCommand::SmartReadThresholds:
        registers.features = kSmartFeatureReadThresholds;
        break;
    case AtaCommand::SmartReturnStatus:
        registers.features = kSmartFeatureReturnStatus;
        break;
    case AtaCommand::SmartReadSelfTestLog:
    case AtaCommand::SmartReadErrorLog:
        registers.features = kSmartFeatureReadLog;
        registers.lbaLow =
            command == AtaCommand::SmartReadSelfTestLog ? kLogSelfTest : kLogSummaryErrors;
        break;
    case AtaCommand::ReadLogExtSelfTest:
    case AtaCommand::ReadLogExtErrors:
        // One sector of page 0: the upper bytes of the count and of the page number are zero.
        registers.lbaLow =
            command == AtaCommand::ReadLogExtSelfTest ? kLogExtSelfTest : kLogExtErrors;
        registers.command = kAtaReadLogExt;
        return registers;
    case AtaCommand::CheckPowerMode:
        // Clears the 1s set above, which serve the commands that transfer a sector.
        registers.count = 0;
        registers.lbaLow = 0;
        registers.command = kAtaCheckPowerMode;
        return registers;
    }
    // The SMART cases that break out of the switch meet here. They share one opcode and differ by
    // feature, and the device accepts them only with this signature in LBA mid and high. The other
    // cases return earlier so that they go out without it.
    registers.lbaMid = kSmartCylLow;
    registers.lbaHigh = kSmartCylHigh;
    registers.command = kAtaSmart;
    return registers;
}

namespace {

// A log is read only with exactly the registers it is asked with here, whatever the device.
std::optional<AtaCommand> PermittedLogRead(const AtaTaskFile& registers)
{
    for (const AtaCommand command :
         {AtaCommand::SmartReadSelfTestLog, AtaCommand::SmartReadErrorLog,
          AtaCommand::ReadLogExtSelfTest, AtaCommand::ReadLogExtErrors}) {
        AtaTaskFile expected = AtaTaskFileFor(command, 0, false);
        // Copying the device register leaves it out of the comparison. The mask then checks it
        // separately, ignoring bit 4: A0h and B0h pass, E0h does not.
        expected.device = registers.device;
        if (registers == expected && (registers.device & ~0x10) == 0xA0) {
            return command;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<AtaCommand> PermittedAtaCommand(const AtaTaskFile& registers)
{
    // Log reads are split off first because they must match in full. The feature alone does not
    // say which log is meant; that is in LBA low, which the checks further down do not look at.
    if (registers.command == kAtaReadLogExt ||
        (registers.command == kAtaSmart && registers.features == kSmartFeatureReadLog)) {
        return PermittedLogRead(registers);
    }
    // Both opcodes give the same command, so the result does not say whether the packet form was
    // used.
    if (registers.command == kAtaIdentifyDevice || registers.command == kAtaIdentifyPacketDevice) {
        return AtaCommand::Identify;
    }
    if (registers.command == kAtaCheckPowerMode) {
        return AtaCommand::CheckPowerMode;
    }
    // From here on only SMART is left, and its signature must be in place before the feature is
    // read as a SMART subcommand.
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
    case kSmartFeatureReturnStatus:
        return AtaCommand::SmartReturnStatus;
    default:
        return std::nullopt;
    }
}

AtaTransfer TransferOf(AtaCommand command)
{
    // Every command named, so that a new one cannot go out with a transfer nobody chose.
    switch (command) {
    case AtaCommand::SmartEnableOperations:
    case AtaCommand::CheckPowerMode:
    case AtaCommand::SmartReturnStatus:
        return AtaTransfer::None;
    case AtaCommand::Identify:
    case AtaCommand::SmartReadData:
    case AtaCommand::SmartReadThresholds:
    case AtaCommand::SmartReadSelfTestLog:
    case AtaCommand::SmartReadErrorLog:
    case AtaCommand::ReadLogExtSelfTest:
    case AtaCommand::ReadLogExtErrors:
        return AtaTransfer::DataIn;
    }
    // Reached only by a value that no case names.
    return AtaTransfer::DataIn;
}

} // namespace tovalin
