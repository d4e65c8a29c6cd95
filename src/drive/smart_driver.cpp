// SPDX-License-Identifier: GPL-3.0-or-later
#include "smart_driver.h"

#include "ata_command.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace tovalin {

namespace {

// Serves requests in the record format of the Windows SMART controls by turning them into ATA
// commands for m_drive. getVersion reports which devices there are. sendCommand parses the input
// record, admits what PermittedCommand recognises, runs it and answers with a fixed head followed
// by a sector, the registers or nothing. Each of its returns goes through Finish, so the head
// carries the fault code on failure too, and cBufferSize tells how many bytes after the head
// count.
constexpr std::uint32_t kCapabilityIdentify = 0x01;
constexpr std::uint32_t kCapabilitySmart = 0x04;

// Fills the head of `output` when it has room for one.
IoStatus Finish(std::span<std::uint8_t> output, std::uint32_t bufferSize, AtaFault fault,
                const std::optional<AtaRegisters>& registers, IoStatus status)
{
    // A shorter buffer is left untouched, and the returned status alone tells the outcome.
    if (output.size() >= SENDCMDOUTPARAMS::kHeadSize) {
        SENDCMDOUTPARAMS head;
        head.cBufferSize = bufferSize;
        head.DriverStatus.bDriverError = static_cast<std::uint8_t>(fault);
        // Zero also stands for a reply that came without registers.
        head.DriverStatus.bIDEStatus = registers ? registers->status : 0;
        head.writeHead(output);
    }
    return status;
}

// For requests turned down here, before a command goes to the drive.
IoStatus InvalidArgument()
{
    return IoStatus::failure(std::generic_category().message(EINVAL));
}

} // namespace

GETVERSIONOUTPARAMS SmartDriver::getVersion() const
{
    const AtaDevices devices = m_drive.devices();
    GETVERSIONOUTPARAMS version;
    version.bVersion = 1;
    version.bRevision = 1;
    // Bits 0 to 3 mark the devices present, bits 4 to 7 the packet devices: present 3 and packet 2
    // give 23h.
    version.bIDEDeviceMap =
        static_cast<std::uint8_t>((devices.present & 0x0F) | ((devices.packet & 0x0F) << 4));
    version.fCapabilities = kCapabilityIdentify | kCapabilitySmart;
    return version;
}

IoStatus
SmartDriver::sendCommand(std::uint32_t controlCode,
                         std::span<const std::uint8_t, SENDCMDINPARAMS::kPassedLength> record,
                         std::span<std::uint8_t> output)
{
    const SENDCMDINPARAMS params = SENDCMDINPARAMS::fromBytes(record);
    // Must come before execute, so that registers which are not recognised are never sent.
    const std::optional<AtaCommand> command = PermittedCommand(controlCode, params.irDriveRegs);
    if (!command) {
        return Finish(output, 0, AtaFault::Refused, std::nullopt, InvalidArgument());
    }
    const AtaTransfer transfer = TransferOf(*command);
    std::span<std::uint8_t> data;
    if (transfer == AtaTransfer::DataIn) {
        if (output.size() < kSendCmdOutHeadSize + kSectorSize) {
            return Finish(output, 0, AtaFault::BadBuffer, std::nullopt, InvalidArgument());
        }
        // The sector goes straight into the caller's buffer behind the head, which is why the room
        // is checked first. For a command without data the span stays empty.
        data = output.subspan(kSendCmdOutHeadSize, kSectorSize);
    }
    const AtaReply reply =
        m_drive.execute({params.bDriveNumber, TaskFileOf(params.irDriveRegs), transfer}, data);
    // The fault and any registers are still passed on, but with cBufferSize 0 nothing after the
    // head counts as an answer.
    if (!reply.status.ok) {
        return Finish(output, 0, reply.fault, reply.registers, reply.status);
    }
    // The answer to the power-mode question and to the verdict is the registers, after the head
    // in the order of IDEREGS. An answer without them keeps cBufferSize 0, so no caller reads
    // registers that never came.
    if (*command == AtaCommand::CheckPowerMode || *command == AtaCommand::SmartReturnStatus) {
        // The returned status is still ok here, because the command itself succeeded; a caller has
        // to look at cBufferSize as well.
        if (!reply.registers || output.size() < kRegistersOutputLength) {
            return Finish(output, 0, reply.fault, reply.registers, reply.status);
        }
        const AtaRegisters& r = *reply.registers;
        // The last byte fills the reserved field of IDEREGS.
        const std::array<std::uint8_t, IDEREGS::kSize> bytes = {
            r.error, r.count, r.lbaLow, r.lbaMid, r.lbaHigh, r.device, r.status, 0};
        std::copy(bytes.begin(), bytes.end(), output.begin() + kSendCmdOutHeadSize);
        return Finish(output, IDEREGS::kSize, reply.fault, reply.registers, reply.status);
    }
    // A read announces its 512 bytes; a command that moves no data announces 0.
    return Finish(output, transfer == AtaTransfer::DataIn ? kSectorSize : 0, reply.fault,
                  reply.registers, reply.status);
}

} // namespace tovalin
