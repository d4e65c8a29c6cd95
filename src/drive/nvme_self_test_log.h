// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An NVMe controller's self-tests: whether it runs them (Identify Controller's OACS bit 4) and
// how long its extended test takes by its own reckoning (EDSTT), and the Device Self-test log
// (06h): the test running now with its completion, and the last twenty results, newest first.

#include "nvme_layout.h"
#include "self_test_abilities.h"
#include "self_test_log.h"

#include <cstdint>
#include <span>

namespace tovalin {

inline constexpr std::size_t kNvmeSelfTestLogSize = 564; // 4 bytes, then 20 results of 28
inline constexpr std::size_t kNvmeOacsOffset = 256;      // a word; bit 4: Device Self-test
inline constexpr std::size_t kNvmeEdsttOffset = 316;     // a word: extended test, minutes
using NvmeSelfTestLogPage = std::array<std::uint8_t, kNvmeSelfTestLogSize>;

// Short and extended tests where the controller runs them (NVMe has no conveyance test). The
// short test takes at most two minutes by the standard.
SelfTestAbilities NvmeSelfTestAbilities(std::span<const std::uint8_t, kNvmeIdentifySize> identify);

struct NvmeSelfTestLog {
    bool running = false;
    int completionPercent = 0; // of the test running
    // As the ATA log's entries: the type is the Self-test Code (1h short, 2h extended), the
    // status the result in the low nibble, the texts as smartctl prints NVMe results.
    std::vector<SelfTestEntry> entries;
};

NvmeSelfTestLog DecodeNvmeSelfTestLog(std::span<const std::uint8_t, kNvmeSelfTestLogSize> page);

// Whether an NVMe result (the low nibble) says the test failed: 5h to 7h.
bool NvmeSelfTestFailed(std::uint8_t result);

} // namespace tovalin
