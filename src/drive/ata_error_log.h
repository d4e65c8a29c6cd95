// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A drive's record of the commands it failed, decoded from the SMART summary error log (01h)
// or the first page of the extended comprehensive error log (03h).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tovalin {

struct AtaErrorEntry {
    // The error's number counted from the drive's first, as smartctl numbers "Error N".
    std::int64_t number = 0;
    std::uint32_t lifetimeHours = 0; // power-on hours when it happened
    std::uint8_t error = 0;          // the Error register after the failed command
    std::uint8_t status = 0;         // the Status register after it
    std::uint64_t lba = 0;           // 28 bits from the summary log, 48 from the extended one
    std::string deviceState;         // "active or idle", "sleeping", … as smartctl says it

    bool operator==(const AtaErrorEntry&) const = default;
};

struct AtaErrorLog {
    // How many errors the drive counted over its life (the log keeps only the last few).
    std::uint32_t errorCount = 0;
    // Newest first; empty structures are left out.
    std::vector<AtaErrorEntry> entries;
    // Why the sector was not decoded (count and entries are then empty); empty when it was.
    std::string errorText;
};

// The summary error log: revision 1, five structures of 90 bytes read as a ring from the
// newest (index at byte 1, 1 to 5; 0 = none logged), the error count at byte 452, a 28-bit LBA.
// A sector that is not 512 bytes, a wrong checksum, another revision and an index above 5 are
// errors. Never throws.
AtaErrorLog DecodeSummaryErrorLog(std::span<const std::uint8_t> sector);

// The first page of the extended comprehensive error log: revision 1, four structures of 124
// bytes, the newest at the 1-based word at byte 2, the device error count at byte 500, a 48-bit
// LBA. Only the last min(count, 4) structures are read. An index outside this page is an error
// unless the word is 0 and byte 1 holds a valid one, where some drives put it. Never throws.
AtaErrorLog DecodeExtErrorLog(std::span<const std::uint8_t> sector);

} // namespace tovalin
