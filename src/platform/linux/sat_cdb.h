// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// ATA PASS-THROUGH(16), the SCSI/ATA Translation command that carries an ATA command through
// the kernel's SCSI layer: built from the registers by the side that sends, and read back into
// them by tovalin-helper, which lets through only a CDB it would have built itself.

#include "drive/ata_registers.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace tovalin {

inline constexpr std::uint8_t kAtaPassThrough16 = 0x85;

using SatCdb = std::array<std::uint8_t, 16>;

// The CDB for the command in `registers`: PIO data-in of one 512-byte block when `dataIn`,
// non-data otherwise. A non-data command sets CK_COND, so the device's registers come
// back; a data-in command does not, since libata aborts PIO data-in commands that ask for
// them (a failing one still returns its registers in the sense data).
SatCdb BuildAtaPassThrough16(const AtaTaskFile& registers, bool dataIn);

struct SatCommand {
    AtaTaskFile registers;
    bool dataIn = false;
};

// The command a CDB carries, when it is exactly the one BuildAtaPassThrough16 makes of it;
// nothing for any other CDB.
std::optional<SatCommand> ParseAtaPassThrough16(std::span<const std::uint8_t> cdb);

} // namespace tovalin
