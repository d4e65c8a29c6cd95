// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Turns NVMe Identify Controller data and the SMART / Health log into the same TSmartResult
// that an ATA read fills, so the rest of the program needs to know nothing of NVMe.

#include "nvme_layout.h"
#include "smart_result.h"

#include <cstdint>
#include <span>

namespace tovalin {

// Model, serial and firmware texts (blanks and control characters trimmed), TotalBytes from
// the total NVM capacity (0 when the controller does not tell it), DeviceNumber 0.
void DecodeNvmeIdentity(std::span<const std::uint8_t, kNvmeIdentifySize> identify,
                        TSmartResult& result);

// One attribute slot per health field in log order, each judged by NVMe's own rules:
// - "Critical Warning": any bit set is "Failing Now";
// - "Available Spare": below "Available Spare Threshold" is "Failing Now";
// - "Percentage Used": 100 or more is "Warning";
// - "Media and Data Integrity Errors": above 0 is "Warning";
// those four are "OK" otherwise, and every other field only informs ("Always passes").
// AttrRaw holds the field's value (counters clamped to the largest 64-bit value, the
// temperature in degrees Celsius); Temperature, HoursRunning and PowerCycles come from the
// log, clamped to their fields rather than wrapped.
void DecodeNvmeHealthLog(std::span<const std::uint8_t, kNvmeSmartLogSize> log,
                         TSmartResult& result);

} // namespace tovalin
