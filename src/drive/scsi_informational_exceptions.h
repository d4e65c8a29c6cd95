// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A SAS/SCSI disk's own failure prediction: the Informational Exceptions log page (2Fh).

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tovalin {

struct ScsiInformationalExceptions {
    // The additional sense code and qualifier of the most recent informational exception;
    // 00h/00h when the drive has none to report, 5Dh/xxh when it predicts its own failure.
    std::uint8_t asc = 0;
    std::uint8_t ascq = 0;
    std::optional<int> temperature; // the most recent reading, °C; absent when FFh (unknown)
    std::string errorText;          // why the page was not decoded; empty when it was

    bool operator==(const ScsiInformationalExceptions&) const = default;
};

// Parameter 0000h is required: ASC and ASCQ in its first two bytes, the temperature in the
// third when the parameter has one. Never throws.
ScsiInformationalExceptions DecodeScsiInformationalExceptions(std::span<const std::uint8_t> page);

} // namespace tovalin
