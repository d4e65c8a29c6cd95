// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The judgement of a SAS/SCSI disk from its decoded pages: the drive's own verdict (its
// informational exceptions) and the counts of lost data and grown defects, as named findings.
// A page the drive does not have, or that could not be decoded, gives no finding: its fields
// are absent, never guessed.

#include "drive_verdict.h"
#include "scsi_defect_count.h"
#include "scsi_error_counters.h"
#include "scsi_informational_exceptions.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovalin {

struct ScsiHealthPages {
    std::optional<ScsiInformationalExceptions> informationalExceptions;
    std::optional<ScsiErrorCounters> readErrors;
    std::optional<ScsiErrorCounters> writeErrors;
    std::optional<ScsiErrorCounters> verifyErrors;
    std::optional<ScsiGrownDefects> grownDefects;
};

enum class ScsiFindingKind {
    InformationalException, // the drive predicts its own failure: failing now
    UncorrectedReadErrors,  // data the drive could not read back: warning
    UncorrectedWriteErrors,
    UncorrectedVerifyErrors,
    GrownDefects, // blocks the drive has had to replace since the factory: warning
};

enum class ScsiSeverity { Warning, Failing };

struct ScsiFinding {
    ScsiFindingKind kind;
    ScsiSeverity severity;
    // The errors or defects counted; for an informational exception ASC << 8 | ASCQ.
    std::uint64_t value = 0;
    // For the user: "informational exception: failure prediction threshold exceeded (ASC 5Dh,
    // ASCQ 10h)", "3 uncorrected read errors", "1 grown defect".
    std::string text;

    bool operator==(const ScsiFinding&) const = default;
};

struct ScsiHealth {
    // From the informational exceptions page: Failing when it reports one, Passed when it
    // reports none, Unknown without the page.
    DriveVerdict verdict = DriveVerdict::Unknown;
    std::vector<ScsiFinding> findings; // in the order of ScsiFindingKind

    bool failing() const;
    bool hasWarning() const;
};

ScsiHealth JudgeScsiHealth(const ScsiHealthPages& pages);

// What an informational exception's codes mean: "failure prediction threshold exceeded" for
// 5Dh, "specified temperature exceeded" for 0Bh/01h, "warning" for other 0Bh codes, and
// "informational exception" otherwise.
std::string InformationalExceptionName(std::uint8_t asc, std::uint8_t ascq);

} // namespace tovalin
