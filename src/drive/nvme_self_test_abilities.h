// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Whether an NVMe controller runs self-tests (Identify Controller's OACS bit 4) and how long its
// extended test takes by its own reckoning (EDSTT). Apart from the log's decoder: the helper asks
// this alone, to know whether to read the log.

#include "nvme_layout.h"
#include "self_test_abilities.h"

#include <cstdint>
#include <span>

namespace tovalin {

inline constexpr std::size_t kNvmeOacsOffset = 256;  // a word; bit 4: Device Self-test
inline constexpr std::size_t kNvmeEdsttOffset = 316; // a word: extended test, minutes

// Short and extended tests where the controller runs them (NVMe has no conveyance test). The
// short test takes at most two minutes by the standard.
SelfTestAbilities NvmeSelfTestAbilities(std::span<const std::uint8_t, kNvmeIdentifySize> identify);

} // namespace tovalin
