// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

namespace tovalin {

// The state texts of an attribute; they are values throughout the program.
inline constexpr std::string_view kStateAlwaysPasses = "Always passes";
inline constexpr std::string_view kStateOk = "OK";
inline constexpr std::string_view kStateFailingNow = "Failing Now";
inline constexpr std::string_view kStateFailedInPast = "Failed In Past";
inline constexpr std::string_view kStateWarning = "Warning";

// A bad state is any state text other than "OK" and "Always passes".
constexpr bool IsBadState(std::string_view state)
{
    return state != kStateOk && state != kStateAlwaysPasses;
}

} // namespace tovalin
