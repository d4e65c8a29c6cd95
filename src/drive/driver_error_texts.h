// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tovalin {

// The disk driver's error codes (bDriverError) as text, codes 0 to 10.
extern const std::array<std::string_view, 11> DriverErrorTexts;

// The text for any driver error code; codes the table does not cover are named by number.
std::string DriverErrorText(std::uint8_t code);

} // namespace tovalin
