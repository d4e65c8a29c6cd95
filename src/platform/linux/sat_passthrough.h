// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The reading of the ATA registers that come back in the sense data of ATA PASS-THROUGH(16)
// (sat_cdb.h), and what one pass-through came to. Pure logic, so every answer a kernel gives can be
// tested from its bytes.

#include "drive/ata_registers.h"
#include "sat_cdb.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace tovalin {

inline constexpr std::uint8_t kAtaStatusError = 0x01;

struct SenseKey {
    std::uint8_t key = 0;
    std::uint8_t asc = 0;
    std::uint8_t ascq = 0;
};

// The sense key and additional sense code of descriptor or fixed sense data.
std::optional<SenseKey> ReadSenseKey(std::span<const std::uint8_t> sense);

// The registers of an ATA Status Return descriptor (descriptor format) or of the SAT
// fixed-format layout. Fixed-format sense without the VALID bit comes from kernels that
// put the registers at other offsets (error, status, device, count in bytes 8 to 11);
// those are read from there, and the LBA registers, cut off there, stay unknown (0).
std::optional<AtaRegisters> ReadAtaRegisters(std::span<const std::uint8_t> sense);

// What one pass-through came to, judged from the SCSI status, the host and driver
// status of the transport, and the sense data.
struct SatOutcome {
    enum class Kind { Success, AtaError, TransportError };
    Kind kind = Kind::TransportError;
    std::optional<AtaRegisters> registers;
};

SatOutcome JudgeSatResult(std::uint8_t scsiStatus, std::uint16_t hostStatus,
                          std::uint16_t driverStatus, std::span<const std::uint8_t> sense);

} // namespace tovalin
