// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An NVMe controller's Device Self-test log (06h): the test running now with its completion, and
// the last twenty results, newest first.

#include "nvme_layout.h"
#include "nvme_self_test_abilities.h"
#include "self_test_log.h"

#include <cstdint>
#include <span>

namespace tovalin {

inline constexpr std::size_t kNvmeSelfTestLogSize = 564; // 4 bytes, then 20 results of 28
using NvmeSelfTestLogPage = std::array<std::uint8_t, kNvmeSelfTestLogSize>;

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
