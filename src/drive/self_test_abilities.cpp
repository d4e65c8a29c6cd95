// SPDX-License-Identifier: GPL-3.0-or-later
#include "self_test_abilities.h"

#include "ata_log_layout.h"
#include "self_test_texts.h"

namespace tovalin {

namespace {

// Tells from the SMART data sector which self-tests a drive offers, and from the execution status
// byte how far a running one has got. The two functions share no state: SelfTestAbilitiesOf needs
// the whole sector and fills in minutes only for tests whose capability bit is set, while
// SelfTestProgressOf needs just its one byte.
constexpr std::size_t kSmartDataSize = 512;
constexpr std::size_t kShortMinutes = 372;
constexpr std::size_t kExtendedMinutes = 373;
constexpr std::size_t kConveyanceMinutes = 374;
constexpr std::size_t kExtendedMinutesWord = 375; // when byte 373 is FFh

// Zero stands for no estimate and becomes an absent value, not a test of no length.
std::optional<int> Minutes(int value)
{
    return value == 0 ? std::nullopt : std::optional<int>(value);
}

} // namespace

SelfTestAbilities SelfTestAbilitiesOf(std::span<const std::uint8_t> smartData)
{
    SelfTestAbilities abilities;
    // This one size check covers the fixed offsets read below.
    if (smartData.size() != kSmartDataSize) {
        return abilities;
    }
    const std::uint8_t capability = smartData[SmartCapabilityLayout::kOfflineCapability];
    abilities.shortAndExtended = (capability & 0x10) != 0;
    abilities.conveyance = (capability & 0x20) != 0;
    if (abilities.shortAndExtended) {
        abilities.shortMinutes = Minutes(smartData[kShortMinutes]);
        const int extended = smartData[kExtendedMinutes];
        // FFh in the single byte points to the little-endian word instead: bytes 2Ch 01h give
        // 012Ch, or 300 minutes.
        abilities.extendedMinutes =
            Minutes(extended != 0xFF ? extended
                                     : smartData[kExtendedMinutesWord] |
                                           smartData[kExtendedMinutesWord + 1] << 8);
    }
    if (abilities.conveyance) {
        abilities.conveyanceMinutes = Minutes(smartData[kConveyanceMinutes]);
    }
    return abilities;
}

SelfTestProgress SelfTestProgressOf(std::uint8_t executionStatus)
{
    // F6h has the high nibble Fh, so a test is running with 6 * 10 = 60 percent left. For 06h the
    // low nibble is ignored.
    if ((executionStatus >> 4) != kSelfTestInProgress) {
        return {};
    }
    return {true, (executionStatus & 0x0F) * 10};
}

} // namespace tovalin
