// SPDX-License-Identifier: GPL-3.0-or-later
#include "sat_command.h"

#include "error_text.h"
#include "sat_passthrough.h"

#include <algorithm>
#include <array>
#include <cerrno>

namespace tovalin {

namespace {

AtaReply Failed(int errorNumber, AtaFault fault = AtaFault::None,
                std::optional<AtaRegisters> registers = std::nullopt)
{
    return {IoStatus::failure(ErrnoText(errorNumber)), fault, registers};
}

} // namespace

AtaReply SendAtaPassThrough(DoorHandle& door, const AtaTaskFile& registers, AtaTransfer transfer,
                            std::span<std::uint8_t> data)
{
    const bool dataIn = transfer == AtaTransfer::DataIn;
    SatCdb cdb = BuildAtaPassThrough16(registers, dataIn);
    std::array<std::uint8_t, 64> sense{};
    const SgIoAnswer io = door.sgIo(cdb, dataIn ? data : data.first(0), sense);
    if (!io.sent.ok) {
        return {io.sent, AtaFault::None, std::nullopt};
    }

    // CK_COND asks for the registers of a command without data; a bridge that drops them
    // answers without, and the caller must not read registers that were never sent.
    const SatOutcome outcome =
        JudgeSatResult(io.status, io.hostStatus, io.driverStatus,
                       std::span<const std::uint8_t>(sense.data(), io.senseLength));
    switch (outcome.kind) {
    case SatOutcome::Kind::Success:
        if (dataIn && io.residual != 0) {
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
