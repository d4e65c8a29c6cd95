// SPDX-License-Identifier: GPL-3.0-or-later
#include "attribute_names.h"

#include <array>

namespace tovalin {

namespace {

// Maps an attribute id to display text through two tables indexed by position, one for ids 1 to 12
// and one for ids from 192 up. A name's place in its table is its id, so inserting or removing an
// entry renames those after it. The views point at constant text and stay valid for the whole run.
constexpr std::array<std::string_view, 12> kLowNames = {
    "Raw Read Error Rate", "Throughput Performance",   "Spin Up Time",
    "Start/Stop Count",    "Reallocated Sector Count", "Read Channel Margin",
    "Seek Error Rate",     "Seek Time Performance",    "Power On Count",
    "Spin Retry Count",    "Calibration Retry Count",  "Power Cycle Count",
};

constexpr std::uint8_t kHighFirst = 192;
constexpr std::array<std::string_view, 18> kHighNames = {
    "Emergency Retract Cycle",
    "Load Cycle Count",
    kTemperatureAttributeName,
    "Hardware ECC",
    "Reallocation Event Count",
    "Current Pending Sector",
    "Off-line Uncorrectable",
    "Ultra ATA CRC Error Rate",
    "Multi Zone Error Rate",
    "Soft Read Error Rate",
    "TA Increase Count",
    "Run Out Cancel",
    "Shock Count Write Ops",
    "Shock Rate Write Ops",
    "Unknown Attribute",
    "Spin High Current",
    "Spin Buzz",
    "Offline Seek Perf",
};

} // namespace

std::string_view AttributeNames(std::uint8_t id)
{
    // Id 0 is kept out because id - 1 would index before the table.
    if (id >= 1 && id <= kLowNames.size()) {
        return kLowNames[id - 1];
    }
    // The table's size sets the upper end: 192 + 18 makes 209 the last named id. Id 194 gives
    // index 2.
    if (id >= kHighFirst && id < kHighFirst + kHighNames.size()) {
        return kHighNames[id - kHighFirst];
    }
    return "Unknown";
}

} // namespace tovalin
