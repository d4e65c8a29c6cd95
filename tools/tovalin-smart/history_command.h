// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <ostream>
#include <string_view>

namespace tovalin {

// `tovalin-smart history SERIAL`: the drive's samples kept in the settings database `settings`,
// oldest first, as JSON on `out`. Returns the exit status: 0, also for a drive without a
// history (said on `err`), or 1 when the history cannot be read.
int PrintHistory(const std::filesystem::path& settings, std::string_view serial, std::ostream& out,
                 std::ostream& err);

} // namespace tovalin
