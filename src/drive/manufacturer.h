// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace tovalin {

// The maker of a drive from the start of its ATA model text. Sets `maker` when a rule
// matches and leaves it as it is otherwise. The comparison is case-sensitive and skips
// nothing, so " ST..." or "st..." match no rule.
void GetManufacturer(std::string_view model, std::string& maker);

} // namespace tovalin
