// SPDX-License-Identifier: GPL-3.0-or-later
#include "sat_cdb.h"

#include "drive/ata_task_file.h"

#include <algorithm>

namespace tovalin {

namespace {

constexpr std::uint8_t kProtocolNonData = 3;
constexpr std::uint8_t kProtocolPioDataIn = 4;
constexpr std::uint8_t kCkCond = 0x20;
constexpr std::uint8_t kTDirFromDevice = 0x08;
constexpr std::uint8_t kBytBlok = 0x04;
constexpr std::uint8_t kTLengthInCount = 0x02;

} // namespace

SatCdb BuildAtaPassThrough16(const AtaTaskFile& registers, bool dataIn)
{
    SatCdb cdb{};
    cdb[0] = kAtaPassThrough16;
    cdb[1] = static_cast<std::uint8_t>((dataIn ? kProtocolPioDataIn : kProtocolNonData) << 1);
    // READ LOG EXT is a 48-bit command: EXTEND sends its register pairs, whose upper bytes are
    // all zero here (one sector of page 0).
    if (registers.command == kAtaReadLogExt) {
        cdb[1] |= 0x01;
    }
    cdb[2] = dataIn ? (kTDirFromDevice | kBytBlok | kTLengthInCount) : kCkCond;
    cdb[4] = registers.features;
    cdb[6] = registers.count;
    cdb[8] = registers.lbaLow;
    cdb[10] = registers.lbaMid;
    cdb[12] = registers.lbaHigh;
    cdb[13] = registers.device;
    cdb[14] = registers.command;
    return cdb;
}

std::optional<SatCommand> ParseAtaPassThrough16(std::span<const std::uint8_t> cdb)
{
    if (cdb.size() != SatCdb().size()) {
        return std::nullopt;
    }
    SatCommand command;
    command.dataIn = ((cdb[1] >> 1) & 0x0F) == kProtocolPioDataIn;
    command.registers = {cdb[4], cdb[6], cdb[8], cdb[10], cdb[12], cdb[13], cdb[14]};
    // Whatever else the bytes say (another protocol, a transfer length, the upper bytes of a
    // 48-bit command, a control byte) makes another CDB than the one built from these registers.
    const SatCdb built = BuildAtaPassThrough16(command.registers, command.dataIn);
    if (!std::equal(built.begin(), built.end(), cdb.begin())) {
        return std::nullopt;
    }
    return command;
}

} // namespace tovalin
