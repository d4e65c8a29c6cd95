// SPDX-License-Identifier: GPL-3.0-or-later
#include "sat_command.h"

#include "drive/command_records.h"
#include "error_text.h"
#include "linux_drive_io.h"
#include "sat_passthrough.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <scsi/sg.h>
#include <sys/ioctl.h>

namespace tovalin {

namespace {

AtaReply Failed(int errorNumber, AtaFault fault = AtaFault::None,
                std::optional<AtaRegisters> registers = std::nullopt)
{
    return {IoStatus::failure(ErrnoText(errorNumber)), fault, registers};
}

} // namespace

AtaReply SendAtaPassThrough(int fd, const AtaTaskFile& registers, AtaTransfer transfer,
                            std::span<std::uint8_t> data)
{
    const bool dataIn = transfer == AtaTransfer::DataIn;
    SatCdb cdb = BuildAtaPassThrough16(registers, dataIn);
    std::array<std::uint8_t, 64> sense{};
    sg_io_hdr_t io{};
    io.interface_id = 'S';
    io.cmd_len = cdb.size();
    io.cmdp = cdb.data();
    io.mx_sb_len = sense.size();
    io.sbp = sense.data();
    io.timeout = kSatCommandTimeoutMs;
    if (dataIn) {
        io.dxfer_direction = SG_DXFER_FROM_DEV;
        io.dxfer_len = kSectorSize;
        io.dxferp = data.data();
    } else {
        io.dxfer_direction = SG_DXFER_NONE;
    }
    if (::ioctl(fd, SG_IO, &io) != 0) {
        return Failed(errno);
    }

    // CK_COND asks for the registers of a command without data; a bridge that drops them
    // answers without, and the caller must not read registers that were never sent.
    const SatOutcome outcome =
        JudgeSatResult(io.status, io.host_status, io.driver_status,
                       std::span<const std::uint8_t>(
                           sense.data(), std::min<std::size_t>(io.sb_len_wr, sense.size())));
    switch (outcome.kind) {
    case SatOutcome::Kind::Success:
        if (dataIn && io.resid != 0) {
            return Failed(EIO, AtaFault::None, outcome.registers); // not the whole sector
        }
        return {IoStatus::success(), AtaFault::None, outcome.registers};
    case SatOutcome::Kind::AtaError:
        return Failed(EIO, AtaFault::DeviceError, outcome.registers);
    case SatOutcome::Kind::TransportError:
        break;
    }
    return Failed(EIO, AtaFault::None, outcome.registers);
}

} // namespace tovalin
