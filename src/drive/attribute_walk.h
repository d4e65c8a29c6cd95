// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The decoding and judgement of a S.M.A.R.T. read, from the raw sectors to TSmartResult.
// Pure logic: it runs on any three 512-byte buffers, whatever delivered them.

#include "smart_result.h"

#include <cstdint>
#include <span>

namespace tovalin {

// Headline values are taken only from raw values strictly between 0 and this.
inline constexpr std::uint64_t RawValueLimit = 2147483647;

// The identity part: device index, capacity and the three texts of IDENTIFY data.
void FillIdentity(std::span<const std::uint8_t> identify, int device, TSmartResult& result);

// Walks the attribute table: fills a slot per entry up to the first id 0 (at most 30),
// judges each one against the threshold entry at the same position, and sets the
// headline values and the counters.
void WalkAttributeTable(std::span<const std::uint8_t> attributes,
                        std::span<const std::uint8_t> thresholds, TSmartResult& result);

// The lower bound of the "OK" band: current values below it give "Warning".
// The division truncates toward zero, as the drive makers' tools compute it.
constexpr int WarningBound(int threshold, int ceiling)
{
    return threshold + (ceiling - threshold) / 2;
}

} // namespace tovalin
