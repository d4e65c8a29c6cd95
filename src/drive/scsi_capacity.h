// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A SAS/SCSI disk's size, from its answer to READ CAPACITY(16).

#include <cstdint>
#include <span>
#include <string>

namespace tovalin {

struct ScsiCapacity {
    std::uint64_t logicalBlocks = 0;       // the last logical block address + 1
    std::uint32_t logicalBlockLength = 0;  // bytes
    std::uint32_t physicalBlockLength = 0; // bytes; the logical length when not told
    std::uint64_t bytes = 0;
    std::string errorText; // why the answer was not decoded; empty when it was

    bool operator==(const ScsiCapacity&) const = default;
};

// The first 12 bytes (last LBA, block length) are needed, byte 13 (logical blocks per
// physical block exponent) is read when it came. A block length of 0 and a size past 2^64
// bytes are refused. Never throws.
ScsiCapacity DecodeScsiCapacity(std::span<const std::uint8_t> answer);

} // namespace tovalin
