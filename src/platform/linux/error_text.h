// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace tovalin {

// The system's message for an errno value.
std::string ErrnoText(int errorNumber);

} // namespace tovalin
