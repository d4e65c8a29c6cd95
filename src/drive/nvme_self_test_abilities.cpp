// SPDX-License-Identifier: GPL-3.0-or-later
#include "nvme_self_test_abilities.h"

#include "byte_reader.h"

namespace tovalin {

// Decodes two little words of the Identify data into the self-tests on offer, leaving the defaults
// of `SelfTestAbilities` when bit 4 is clear.
SelfTestAbilities NvmeSelfTestAbilities(std::span<const std::uint8_t, kNvmeIdentifySize> identify)
{
    const ByteReader in(identify);
    SelfTestAbilities abilities;
    abilities.shortAndExtended = (in.u16(kNvmeOacsOffset) & 0x10) != 0;
    if (abilities.shortAndExtended) {
        abilities.shortMinutes = 2;
        const int extended = in.u16(kNvmeEdsttOffset);
        // Zero is taken as no estimate given, so `extendedMinutes` keeps its default instead of
        // promising a test of no length.
        if (extended != 0) {
            abilities.extendedMinutes = extended;
        }
    }
    return abilities;
}

} // namespace tovalin
