// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How often a SAS/SCSI disk has spun up and parked its heads, against what its maker rates it
// for: the Start-Stop Cycle Counter log page (0Eh).

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tovalin {

struct ScsiStartStopCycles {
    std::optional<std::uint64_t> specifiedStartStop;    // 0003h: over the drive's life
    std::optional<std::uint64_t> accumulatedStartStop;  // 0004h
    std::optional<std::uint64_t> specifiedLoadUnload;   // 0005h
    std::optional<std::uint64_t> accumulatedLoadUnload; // 0006h
    std::string errorText; // why the page was not decoded; empty when it was

    bool operator==(const ScsiStartStopCycles&) const = default;
};

// A counter the drive leaves out is absent. Never throws.
ScsiStartStopCycles DecodeScsiStartStopCycles(std::span<const std::uint8_t> page);

} // namespace tovalin
