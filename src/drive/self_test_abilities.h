// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Which self-tests a drive runs and how long each takes by its own reckoning, and what its
// current one is doing: told from SMART READ DATA, which every read fetches anyway, so asking
// never sends a command of its own.

#include <cstdint>
#include <optional>
#include <span>

namespace tovalin {

struct SelfTestAbilities {
    bool shortAndExtended = false; // byte 367 bit 4
    bool conveyance = false;       // byte 367 bit 5
    // The drive's own estimate of each test's length in minutes (bytes 372, 373 or the word
    // at 375 when 373 is FFh, 374); nothing where it gives none.
    std::optional<int> shortMinutes;
    std::optional<int> extendedMinutes;
    std::optional<int> conveyanceMinutes;
};

// The abilities of a drive from its SMART READ DATA sector; none from a sector that is not one.
SelfTestAbilities SelfTestAbilitiesOf(std::span<const std::uint8_t> smartData);

// The self-test execution status byte (363): whether a test runs now, and the percent of it
// left (the drive counts in tenths).
struct SelfTestProgress {
    bool running = false;
    int remainingPercent = 0;
};
SelfTestProgress SelfTestProgressOf(std::uint8_t executionStatus);

} // namespace tovalin
