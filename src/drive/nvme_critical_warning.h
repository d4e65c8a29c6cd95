// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An NVMe drive's own verdict: the critical warning byte of its SMART / Health log (byte 0),
// one bit per critical condition.

#include "drive_verdict.h"
#include "nvme_layout.h"
#include "smart_result.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tovalin {

struct NvmeWarningVerdict {
    DriveVerdict verdict = DriveVerdict::Passed;
    // One text per condition the byte names, in bit order, as smartctl 7.3 words them:
    // bit 0 "available spare has fallen below threshold", bit 1 "temperature is above or below
    // threshold", bit 2 "NVM subsystem reliability has been degraded", bit 3 "media has been
    // placed in read only mode", bit 4 "volatile memory backup device has failed", bit 5
    // (NVMe 1.4) "persistent memory region has become read-only or unreliable"; the reserved
    // bits 6 and 7 together as "unknown critical warning(s) (0xc0)" with their value.
    std::vector<std::string> reasons;
};

// Failing when any bit is set: every defined bit is a condition that needs the drive replaced
// or cooled, and a bit this program does not know is one the drive still calls critical.
NvmeWarningVerdict NvmeCriticalWarningVerdict(std::uint8_t criticalWarning);

// Whether the drive's verdict is already one of its attributes: an NVMe drive's critical
// warning is its "Critical Warning" attribute, judged and acted on as any other, so its verdict
// is not raised or offered a second time.
bool VerdictIsAnAttribute(const TSmartResult& result);

// The same, read from a whole SMART / Health log.
NvmeWarningVerdict NvmeCriticalWarningVerdict(std::span<const std::uint8_t, kNvmeSmartLogSize> log);

} // namespace tovalin
