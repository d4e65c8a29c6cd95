// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A SAS/SCSI disk's temperatures: the Temperature log page (0Dh) and its environmental
// reporting subpage (0Dh/01h), which adds the extremes the drive has seen.

#include <optional>
#include <span>
#include <string>

namespace tovalin {

struct ScsiTemperature {
    std::optional<int> current;   // °C; absent when the drive does not know it (FFh)
    std::optional<int> reference; // the highest the maker rates for continuous operation
    std::string errorText;        // why the page was not decoded; empty when it was

    bool operator==(const ScsiTemperature&) const = default;
};

struct ScsiEnvironmentalTemperature {
    // °C, signed; a field the drive marks not valid (80h) is absent.
    std::optional<int> current;
    std::optional<int> lifetimeMaximum;
    std::optional<int> lifetimeMinimum;
    std::optional<int> maximumSincePowerOn;
    std::optional<int> minimumSincePowerOn;
    std::string errorText;

    bool operator==(const ScsiEnvironmentalTemperature&) const = default;
};

// Parameters 0000h (temperature) and 0001h (reference temperature), each with the value in
// its second byte; one the drive leaves out, or too short to hold it, is absent. Never throws.
ScsiTemperature DecodeScsiTemperature(std::span<const std::uint8_t> page);

// The first temperature report (parameter codes 0000h to 00FFh) with its five temperatures
// in bytes 1 to 5 of its value; without one, every field is absent. Never throws.
ScsiEnvironmentalTemperature DecodeScsiEnvironmentalTemperature(std::span<const std::uint8_t> page);

} // namespace tovalin
