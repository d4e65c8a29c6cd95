// SPDX-License-Identifier: GPL-3.0-or-later
#include "manufacturer.h"

#include <array>

namespace tovalin {

namespace {

// Names a drive's maker by testing its model text against a fixed table of prefixes in order. The
// first match wins, so a longer prefix must stand before a shorter one that begins it.
struct MakerRule {
    std::string_view prefix;
    std::string_view maker;
};

constexpr std::array<MakerRule, 5> kMakerRules = {{
    {"ST", "Seagate Technology"},
    {"IC", "IBM"},
    {"HDC", "HITACHI"},
    {"WD", "Western Digital "},
    {"FUJITS", "FUJITSU"},
}};

} // namespace

void GetManufacturer(std::string_view model, std::string& maker)
{
    for (const MakerRule& rule : kMakerRules) {
        if (model.starts_with(rule.prefix)) {
            maker.assign(rule.maker);
            return;
        }
    }
}

} // namespace tovalin
