// SPDX-License-Identifier: GPL-3.0-or-later
#include "smart_switch.h"

namespace tovalin {

bool SmartSupportedButOff(std::span<const std::uint8_t, kSectorSize> identify)
{
    // Every word asked for lies well inside the fixed-size sector.
    const auto word = [&](int n) { return identify[2 * n] | identify[2 * n + 1] << 8; };
    const auto valid = [&](int n) { return (word(n) >> 14) == 0x1; };
    const bool ata = (word(0) & 0x8000) == 0;
    const bool supported = ata && valid(83) && (word(82) & 0x1) != 0;
    const bool off = valid(87) && (word(85) & 0x1) == 0;
    return supported && off;
}

} // namespace tovalin
