// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How long a SAS/SCSI disk has been powered on: the minutes its Background Scan Results log
// page (15h) counts in the status parameter (0000h) that opens the page. The medium scan events
// after it are not read.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tovalin {

struct ScsiBackgroundScan {
    std::optional<std::uint32_t> powerOnMinutes;
    std::string errorText; // why the page was not decoded; empty when it was

    bool operator==(const ScsiBackgroundScan&) const = default;
};

// The status parameter is read from the bytes that came even when the page runs past them:
// a disk that logged many medium scan events sends a page longer than the read asks for.
// Never throws.
ScsiBackgroundScan DecodeScsiBackgroundScan(std::span<const std::uint8_t> page);

} // namespace tovalin
