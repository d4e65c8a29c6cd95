// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The sense data a SAS/SCSI disk returns with CHECK CONDITION (or to REQUEST SENSE): why a
// command was refused or failed.

#include <cstdint>
#include <span>
#include <string>

namespace tovalin {

struct ScsiSense {
    std::uint8_t senseKey = 0;
    std::uint8_t asc = 0;  // additional sense code; 0 when fixed-format data ends before it
    std::uint8_t ascq = 0; // its qualifier
    bool descriptorFormat = false;
    // The condition belongs to an earlier command (response codes 71h and 73h), not to the
    // one this sense data came with.
    bool deferred = false;
    // Why the bytes are not sense data (the fields above are then 0); empty when they are.
    std::string errorText;

    bool operator==(const ScsiSense&) const = default;
};

// Fixed format (70h, 71h: key in byte 2, ASC and ASCQ in bytes 12 and 13 when the additional
// length reaches them) and descriptor format (72h, 73h: bytes 1 to 3). Never throws.
ScsiSense DecodeScsiSense(std::span<const std::uint8_t> sense);

// Whether the drive refused the command because it does not have what was asked: ILLEGAL
// REQUEST with "invalid field in CDB" (24h/00h, a log or VPD page it lacks) or "invalid
// command operation code" (20h/00h, a command it lacks). Such an answer means the field the
// command would have filled is absent, not that anything is wrong with the drive.
bool IsNotSupportedByDrive(const ScsiSense& sense);

} // namespace tovalin
