// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A SAS/SCSI disk's error counters: the write, read and verify error counter log pages (02h,
// 03h, 05h), one layout for the three, and the non-medium error page (06h).

#include "scsi_layout.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tovalin {

enum class ScsiErrorCounterPage : std::uint8_t {
    Write = static_cast<std::uint8_t>(ScsiLogPageCode::WriteErrors),
    Read = static_cast<std::uint8_t>(ScsiLogPageCode::ReadErrors),
    Verify = static_cast<std::uint8_t>(ScsiLogPageCode::VerifyErrors),
};

// Each counter is absent when the drive leaves its parameter out (or gives one wider than 8
// bytes).
struct ScsiErrorCounters {
    std::optional<std::uint64_t> correctedWithoutDelay;      // 0000h
    std::optional<std::uint64_t> correctedWithPossibleDelay; // 0001h
    std::optional<std::uint64_t> rewritesOrRereads;          // 0002h
    std::optional<std::uint64_t> totalCorrected;             // 0003h
    std::optional<std::uint64_t> correctionAlgorithmRuns;    // 0004h
    std::optional<std::uint64_t> bytesProcessed;             // 0005h
    std::optional<std::uint64_t> totalUncorrected;           // 0006h: data the drive lost
    std::string errorText; // why the page was not decoded; empty when it was

    bool operator==(const ScsiErrorCounters&) const = default;
};

struct ScsiNonMediumErrors {
    std::optional<std::uint64_t> count; // 0000h: errors not of the medium (transport, firmware)
    std::string errorText;

    bool operator==(const ScsiNonMediumErrors&) const = default;
};

// Never throws.
ScsiErrorCounters DecodeScsiErrorCounters(std::span<const std::uint8_t> page,
                                          ScsiErrorCounterPage which);

// Never throws.
ScsiNonMediumErrors DecodeScsiNonMediumErrors(std::span<const std::uint8_t> page);

} // namespace tovalin
