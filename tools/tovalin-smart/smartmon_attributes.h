// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The ATA attributes that Debian's smartmon collector script publishes, under the names
// smartctl gives them by default, so that dashboards and alert rules written for that script
// read Tovalin's series unchanged.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tovalin {

struct SmartmonAttribute {
    // smartctl's default name, lowercased with '-' as '_': the series are
    // smartmon_<name>_value, _worst, _threshold and _raw_value.
    std::string_view name;
    // The raw value as smartctl shows it first in its RAW_VALUE column.
    std::int64_t (*shownRaw)(std::int64_t raw48);
};

// The attribute `id` publishes under, or nothing when the script leaves it out.
std::optional<SmartmonAttribute> SmartmonAttributeFor(int id);

} // namespace tovalin
