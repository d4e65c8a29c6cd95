// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

namespace tovalin {

// The stored alert actions; any other text means no action.
inline constexpr std::string_view kActionShowMessage = "Show message";
inline constexpr std::string_view kActionShutdown = "Shutdown Computer";
inline constexpr std::string_view kActionReboot = "Reboot Computer";
inline constexpr std::string_view kActionSendMail = "Send mail";
inline constexpr std::string_view kActionNever = "Never show message";

} // namespace tovalin
