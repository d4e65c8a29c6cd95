// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string_view>

namespace tovalin {

// The name of attribute 194, the drive's temperature; the settings name the temperature
// action's value and row after it.
inline constexpr std::string_view kTemperatureAttributeName = "Temperature Celcius";

// The display name of a S.M.A.R.T. attribute id: ids 1-12 and 192-209 are named,
// every other id is "Unknown".
std::string_view AttributeNames(std::uint8_t id);

} // namespace tovalin
