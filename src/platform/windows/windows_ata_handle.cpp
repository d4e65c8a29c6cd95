// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows_ata_handle.h"

#include "drive/ata_command.h"
#include "drive/control_codes.h"
#include "storage_requests.h"
#include "system_message.h"

#include <algorithm>
#include <windows.h>

namespace tovalin {

namespace {

// Runs one ATA command by one of two Windows routes and reports either as an AtaReply. execute
// checks the buffer, builds the S.M.A.R.T. record and picks viaSmartRequest when the driver gave a
// version and the command is a permitted IDENTIFY or SMART one, otherwise viaPassThrough. Both
// routes look at the failed call first, then at the error bit of the ATA status, and copy data to
// the caller only on success.
constexpr std::uint8_t kStatusError = 0x01;

// The failure of a command the device refused: the system's text for a device error.
AtaReply DeviceRefused(AtaFault fault, std::optional<AtaRegisters> registers)
{
    return {IoStatus::failure(SystemMessage(ERROR_IO_DEVICE)), fault, registers};
}

// Sector number, cylinder low and cylinder high are the older names of the LBA low, mid and high
// registers.
IDEREGS RecordRegisters(const AtaTaskFile& r)
{
    IDEREGS regs;
    regs.bFeaturesReg = r.features;
    regs.bSectorCountReg = r.count;
    regs.bSectorNumberReg = r.lbaLow;
    regs.bCylLowReg = r.lbaMid;
    regs.bCylHighReg = r.lbaHigh;
    regs.bDriveHeadReg = r.device;
    regs.bCommandReg = r.command;
    return regs;
}

} // namespace

WindowsAtaHandle::WindowsAtaHandle(std::unique_ptr<Win32Device> device,
                                   std::optional<GETVERSIONOUTPARAMS> version, std::string name)
    : m_device(std::move(device)), m_version(version), m_name(std::move(name))
{
}

AtaDevices WindowsAtaHandle::devices() const
{
    if (!m_version) {
        return {}; // pass-through reaches the one device of the handle
    }
    // One byte holds two four-bit masks: 0x21 gives 0x01 and 0x02.
    const std::uint8_t map = m_version->bIDEDeviceMap;
    return {static_cast<std::uint8_t>(map & 0x0F), static_cast<std::uint8_t>(map >> 4)};
}

AtaReply WindowsAtaHandle::execute(const AtaRequest& request, std::span<std::uint8_t> data)
{
    const bool dataIn = request.transfer == AtaTransfer::DataIn;
    // The record below announces one whole sector for a data-in command, whatever the span's
    // length, so another size is refused before anything is sent.
    if (dataIn && data.size() != kSectorSize) {
        return {IoStatus::failure(SystemMessage(ERROR_INVALID_PARAMETER)), AtaFault::BadBuffer,
                std::nullopt};
    }
    SENDCMDINPARAMS record;
    record.cBufferSize = dataIn ? kSectorSize : 0;
    record.irDriveRegs = RecordRegisters(request.registers);
    record.bDriveNumber = static_cast<std::uint8_t>(request.device);
    const std::uint32_t code = dataIn ? SMART_RCV_DRIVE_DATA : SMART_SEND_DRIVE_COMMAND;
    // An empty result does not refuse the command. It only rules out the S.M.A.R.T. route, and the
    // request goes as pass-through.
    const std::optional<AtaCommand> command = PermittedCommand(code, record.irDriveRegs);
    // The S.M.A.R.T. requests are for IDENTIFY and the SMART command (B0h); drivers refuse the
    // power-mode question and the READ LOG EXT pages through them.
    const bool smartRequest =
        m_version && command &&
        (request.registers.command == kAtaSmart || *command == AtaCommand::Identify);
    if (smartRequest) {
        return viaSmartRequest(code, OutputLengthOf(*command), record, data);
    }
    return viaPassThrough(request, data);
}

AtaReply WindowsAtaHandle::viaSmartRequest(std::uint32_t controlCode, std::size_t outputLength,
                                           const SENDCMDINPARAMS& record,
                                           std::span<std::uint8_t> data)
{
    const auto in = record.toBytes();
    // Zeroed first, because the head is decoded even after a failed call, when the driver may have
    // written nothing.
    OutputBuffer out{};
    // The answer's registers follow the head for SMART RETURN STATUS; a sector for the reads.
    outputLength = std::max(std::min(outputLength, out.size()), kRegistersOutputLength);
    // Only the first kPassedLength bytes of the record are sent. The output length has a floor of
    // kRegistersOutputLength, so a smaller request still leaves room for returned registers.
    const Win32Result result =
        m_device->control(controlCode, std::span(in).first(SENDCMDINPARAMS::kPassedLength),
                          std::span(out).first(outputLength));
    const SENDCMDOUTPARAMS head = SENDCMDOUTPARAMS::fromBytes(out);
    const auto fault = static_cast<AtaFault>(head.DriverStatus.bDriverError);
    if (!result.ok) {
        return {IoStatus::failure(SystemMessage(result.error)), fault, std::nullopt};
    }
    AtaRegisters registers;
    registers.status = head.DriverStatus.bIDEStatus;
    // Registers are taken only from a command without data whose answer announces exactly
    // IDEREGS::kSize bytes. Otherwise just the status from the head is filled in.
    if (controlCode == SMART_SEND_DRIVE_COMMAND && head.cBufferSize == IDEREGS::kSize) {
        const std::uint8_t* r = out.data() + kSendCmdOutHeadSize;
        registers = {r[0], r[1], r[2], r[3], r[4], r[5], r[6]};
    }
    // Either sign is enough: a fault named by the driver, or the error bit. Status 0x51 has the
    // bit and is refused, 0x50 does not. Without a driver fault the reason becomes DeviceError.
    if (fault != AtaFault::None || (registers.status & kStatusError) != 0) {
        return DeviceRefused(fault == AtaFault::None ? AtaFault::DeviceError : fault, registers);
    }
    if (!data.empty()) {
        std::copy_n(out.begin() + kSendCmdOutHeadSize, data.size(), data.begin());
    }
    return {IoStatus::success(), AtaFault::None, registers};
}

AtaReply WindowsAtaHandle::viaPassThrough(const AtaRequest& request, std::span<std::uint8_t> data)
{
    const std::vector<std::uint8_t> in = AtaPassThroughRequest(request, data.size());
    // The answer comes back in the request's layout, header and then data, so it gets the same
    // size.
    std::vector<std::uint8_t> out(in.size());
    const Win32Result result = m_device->control(kIoctlAtaPassThrough, in, out);
    if (!result.ok) {
        return {IoStatus::failure(SystemMessage(result.error)), AtaFault::None, std::nullopt};
    }
    const AtaRegisters registers = AtaPassThroughRegisters(out);
    // The call can succeed although the drive rejected the command, so the returned status
    // register decides.
    if ((registers.status & kStatusError) != 0) {
        return DeviceRefused(AtaFault::DeviceError, registers);
    }
    std::copy_n(out.begin() + kAtaPassThroughSize, data.size(), data.begin());
    return {IoStatus::success(), AtaFault::None, registers};
}

} // namespace tovalin
