// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The words for a self-test log descriptor's two coded bytes, as smartctl prints them, so that
// what this program shows can be read beside smartctl's log.

#include <cstdint>
#include <string>

namespace tovalin {

// The kind of test from the LBA Low it was started with: "Offline", "Short offline",
// "Extended offline", "Conveyance offline", "Selective offline", "Abort offline test", the
// captive variants "Short captive" to "Selective captive" (80h + the test), "Vendor (0x41)" for
// 40h to 7Eh and 90h to FFh, "Reserved (0x05)" for the rest.
std::string SelfTestTypeText(std::uint8_t type);

// The outcome from the high nibble of the status byte: 0 "Completed without error", 1 "Aborted
// by host", 2 "Interrupted (host reset)", 3 "Fatal or unknown error", 4 "Completed: unknown
// failure", 5 "Completed: electrical failure", 6 "Completed: servo/seek failure",
// 7 "Completed: read failure", 8 "Completed: handling damage??", F "Self-test routine in
// progress", "Unknown status (0x9)" for the rest.
std::string SelfTestStatusText(std::uint8_t status);

// Whether the status says the drive failed the test (3 to 8): only then is the failing LBA
// meaningful.
bool SelfTestFailed(std::uint8_t status);

inline constexpr std::uint8_t kSelfTestInProgress = 0xF;

} // namespace tovalin
