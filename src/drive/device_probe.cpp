// SPDX-License-Identifier: GPL-3.0-or-later
#include "device_probe.h"

#include "ata_command.h"
#include "byte_writer.h"
#include "failure_texts.h"

#include <algorithm>

namespace tovalin {

// Sends ATA commands through the disk driver and walks the devices behind one drive handle.
// DeviceProbe opens the handle, reads the device map and uses SendDriveCommand for each present
// device, then gives the IDENTIFY sector to the visitor, which decides whether to go on. One
// output buffer serves all the probe's commands, and the accessor functions interpret its head and
// data, so an answer must be used before the next command clears it.
IoStatus SendDriveCommand(SmartDriver& driver, AtaCommand command, int device, bool atapi,
                          OutputBuffer& buffer)
{
    // Clearing first keeps an earlier answer from being taken for this one if the driver writes
    // little or nothing.
    buffer.fill(0);
    if (command == AtaCommand::Identify) {
        ByteWriter(buffer).u32(0, kSectorSize);
    }
    // Kept in a named local because the span passed below points into it during the call.
    const auto record = BuildCommandRecord(command, device, atapi).toBytes();
    return driver.sendCommand(ControlCodeOf(command),
                              std::span<const std::uint8_t, SENDCMDINPARAMS::kPassedLength>(
                                  record.data(), SENDCMDINPARAMS::kPassedLength),
                              std::span<std::uint8_t>(buffer.data(), OutputLengthOf(command)));
}

DRIVERSTATUS DriverStatusOf(const OutputBuffer& buffer)
{
    return SENDCMDOUTPARAMS::fromBytes(buffer).DriverStatus;
}

std::optional<AtaRegisters> AnsweredRegisters(const OutputBuffer& buffer)
{
    // The size field tells a register answer from other contents. Only seven of the eight bytes
    // are returned; the last is the reserved one.
    if (SENDCMDOUTPARAMS::fromBytes(buffer).cBufferSize != IDEREGS::kSize) {
        return std::nullopt;
    }
    const std::uint8_t* r = buffer.data() + kSendCmdOutHeadSize;
    return AtaRegisters{r[0], r[1], r[2], r[3], r[4], r[5], r[6]};
}

// A view into the buffer, skipping the 16-byte head, so it changes with the buffer's next use.
std::span<const std::uint8_t, kSectorSize> SectorOf(const OutputBuffer& buffer)
{
    return std::span<const std::uint8_t, kSectorSize>(buffer.data() + kSendCmdOutHeadSize,
                                                      kSectorSize);
}

// False covers a failed open, no present device, failed IDENTIFYs and a visitor that never
// stopped. The error text is not cleared on success, so it can hold an earlier failure even when
// the result is true.
bool DeviceProbe(DriveIo& io, int driveNumber, std::string& errorText, IdentifyVisitor& visitor,
                 SmartSwitch smartSwitch)
{
    IoStatus status;
    const std::unique_ptr<DriveHandle> handle = io.open(driveNumber, status);
    if (!handle) {
        errorText = OpenFailedText(status.systemText);
        return false;
    }
    // Declared after the handle it refers to, so it is destroyed first.
    SmartDriver driver(*handle);

    // A map of 23h means devices 0 and 1 are present and device 1 is ATAPI.
    const std::uint8_t deviceMap = driver.getVersion().bIDEDeviceMap;

    OutputBuffer identifyBuffer{};
    for (int device = 0; device < kMaxDevicesPerHandle; ++device) {
        if (!DevicePresent(deviceMap, device)) {
            continue;
        }
        const bool atapi = DeviceIsAtapi(deviceMap, device);
        if (!atapi && smartSwitch == SmartSwitch::BeforeIdentify) {
            status = SendDriveCommand(driver, AtaCommand::SmartEnableOperations, device, false,
                                      identifyBuffer);
            if (!status.ok) {
                // Not fatal: IDENTIFY still goes to the same device.
                errorText = EnableFailedText(device, status.systemText);
            }
        }
        status = SendDriveCommand(driver, AtaCommand::Identify, device, atapi, identifyBuffer);
        if (!status.ok) {
            // The status bytes come from the same buffer, zeroed before the send, so they read as
            // zero if the driver filled in none.
            errorText = IdentifyFailedText(DriverStatusOf(identifyBuffer), status.systemText);
            continue;
        }
        if (visitor.identified(driver, device, SectorOf(identifyBuffer), errorText) ==
            IdentifyVisitor::Next::Stop) {
            return true;
        }
    }
    return false;
}

} // namespace tovalin
