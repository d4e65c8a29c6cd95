// SPDX-License-Identifier: GPL-3.0-or-later
#include "scsi_health.h"

#include <algorithm>
#include <cstdio>

namespace tovalin {

namespace {

// Judges a disk in one pass over its decoded pages: the informational exceptions set the verdict,
// while uncorrected totals and grown defects only add warnings. A page that is absent or carries
// an error text is passed over, so without a usable exceptions page the verdict stays Unknown even
// when there are warnings. The findings are pushed in the order of ScsiFindingKind, and failing()
// and hasWarning() search them by severity.
constexpr std::uint8_t kAscFailurePrediction = 0x5D;
constexpr std::uint8_t kAscWarning = 0x0B;
constexpr std::uint8_t kAscqTemperatureExceeded = 0x01;

// A counter of a page that was read, or nothing.
std::optional<std::uint64_t> uncorrected(const std::optional<ScsiErrorCounters>& page)
{
    if (!page || !page->errorText.empty()) {
        return std::nullopt;
    }
    return page->totalUncorrected;
}

void addCount(ScsiHealth& health, ScsiFindingKind kind, std::optional<std::uint64_t> count,
              const char* singular, const char* plural)
{
    // A count that is absent and a count of zero both give no finding, so a warning's value is at
    // least 1.
    if (!count || *count == 0) {
        return;
    }
    health.findings.push_back({kind, ScsiSeverity::Warning, *count,
                               std::to_string(*count) + " " + (*count == 1 ? singular : plural)});
}

} // namespace

std::string InformationalExceptionName(std::uint8_t asc, std::uint8_t ascq)
{
    if (asc == kAscFailurePrediction) {
        return "failure prediction threshold exceeded";
    }
    if (asc == kAscWarning) {
        return ascq == kAscqTemperatureExceeded ? "specified temperature exceeded" : "warning";
    }
    return "informational exception";
}

ScsiHealth JudgeScsiHealth(const ScsiHealthPages& pages)
{
    ScsiHealth health;
    if (const auto& ie = pages.informationalExceptions; ie && ie->errorText.empty()) {
        // The ASC alone decides: with 00h the verdict is Passed whatever the ASCQ holds.
        health.verdict = ie->asc != 0 ? DriveVerdict::Failing : DriveVerdict::Passed;
        if (ie->asc != 0) {
            // The text takes 20 characters and a NUL, as in " (ASC 5Dh, ASCQ 10h)", so it fits
            // without being cut.
            char codes[32];
            std::snprintf(codes, sizeof codes, " (ASC %02Xh, ASCQ %02Xh)",
                          static_cast<unsigned>(ie->asc), static_cast<unsigned>(ie->ascq));
            // ASC 5Dh with ASCQ 10h gives the value 5D10h, 23824.
            health.findings.push_back(
                {ScsiFindingKind::InformationalException, ScsiSeverity::Failing,
                 static_cast<std::uint64_t>(ie->asc << 8 | ie->ascq),
                 "informational exception: " + InformationalExceptionName(ie->asc, ie->ascq) +
                     codes});
        }
    }
    addCount(health, ScsiFindingKind::UncorrectedReadErrors, uncorrected(pages.readErrors),
             "uncorrected read error", "uncorrected read errors");
    addCount(health, ScsiFindingKind::UncorrectedWriteErrors, uncorrected(pages.writeErrors),
             "uncorrected write error", "uncorrected write errors");
    addCount(health, ScsiFindingKind::UncorrectedVerifyErrors, uncorrected(pages.verifyErrors),
             "uncorrected verify error", "uncorrected verify errors");
    if (const auto& defects = pages.grownDefects; defects && defects->errorText.empty()) {
        // A decoded page may still lack its count; that goes on as nothing, and addCount drops it.
        addCount(health, ScsiFindingKind::GrownDefects,
                 defects->count ? std::optional<std::uint64_t>(*defects->count) : std::nullopt,
                 "grown defect", "grown defects");
    }
    return health;
}

// JudgeScsiHealth files only an informational exception as Failing, so for its results this agrees
// with a verdict of Failing.
bool ScsiHealth::failing() const
{
    return std::any_of(findings.begin(), findings.end(), [](const ScsiFinding& finding) {
        return finding.severity == ScsiSeverity::Failing;
    });
}

bool ScsiHealth::hasWarning() const
{
    return std::any_of(findings.begin(), findings.end(), [](const ScsiFinding& finding) {
        return finding.severity == ScsiSeverity::Warning;
    });
}

} // namespace tovalin
