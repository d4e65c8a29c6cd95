// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The last twenty self-tests of a SAS/SCSI disk: the Self-Test Results log page (10h).

#include "self_test_log.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tovalin {

struct ScsiSelfTestEntry {
    std::uint16_t parameterCode = 0; // 0001h is the most recent test
    // 1 background short, 2 background extended, 5 foreground short, 6 foreground extended,
    // 0 the default test, others reserved.
    std::uint8_t testCode = 0;
    // 0 passed, 1 and 2 aborted, 3 to 7 failed (ScsiSelfTestFailed), Fh in progress.
    std::uint8_t result = 0;
    std::uint8_t segment = 0; // the failing segment, 0 when none
    std::uint16_t powerOnHours = 0;
    // Where the test first failed: absent for a test that passed or is still running, and
    // when the drive gives all ones (no address).
    std::optional<std::uint64_t> firstFailingLba;
    std::uint8_t senseKey = 0;
    std::uint8_t asc = 0;
    std::uint8_t ascq = 0;

    bool operator==(const ScsiSelfTestEntry&) const = default;
};

struct ScsiSelfTestResults {
    // The entries in use, in parameter order (newest first); an all-zero entry is unused.
    std::vector<ScsiSelfTestEntry> entries;
    std::string errorText; // why the page was not decoded (entries then empty); empty when it was
};

// Parameters 0001h to 0014h, each 16 bytes; one shorter refuses the page, other parameter
// codes are not self-tests and are skipped. Never throws.
ScsiSelfTestResults DecodeScsiSelfTestResults(std::span<const std::uint8_t> page);

// Whether a test ended in failure: an error it could not place (3), or one in an unknown (4),
// the first (5), the second (6) or another (7) segment.
bool ScsiSelfTestFailed(std::uint8_t result);

// The words for an entry's two codes, as smartctl prints a SAS disk's self-test log, so the two
// can be read side by side: the test ("Default", "Background short", "Background long",
// "Abort background", "Foreground short", "Foreground long", "Reserved(3)" for the rest) and its
// result ("Completed", "Aborted (by user command)", "Aborted (device reset ?)", "Unknown error,
// incomplete", "Completed, segment failed", "Failed in first segment", "Failed in second
// segment", "Failed in segment 9", "Self test in progress ...", "Reserved(8)" for the rest).
std::string ScsiSelfTestCodeText(std::uint8_t testCode);
std::string ScsiSelfTestResultText(const ScsiSelfTestEntry& entry);

// The results as the log window and `tovalin-smart logs` show every drive's self-tests. The
// result stands in the status byte's high nibble, where an ATA drive's outcome stands: the two
// codes agree on passed (0), aborted (1, 2), failed (3 to 7) and running (Fh).
SelfTestLog SelfTestLogOf(const ScsiSelfTestResults& results);

} // namespace tovalin
