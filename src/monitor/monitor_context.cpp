// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor_context.h"

#include <algorithm>

namespace tovalin {

void MonitorContext::setDriveCount(int count)
{
    // Clamped before the cast, which would turn -1 into a huge size; a negative count gives no
    // entries.
    const auto entries = static_cast<std::size_t>(std::max(count, 0));
    drives.assign(entries, DriveState{});
}

std::vector<int> MonitorContext::drivesOfRow(int row) const
{
    std::vector<int> numbers;
    const std::string& caption = rows.row(row).caption;
    for (int n = 0; n < static_cast<int>(drives.size()); ++n) {
        // An exact match of the text; the numbers come out ascending, or none when nothing
        // matches.
        if (drive(n).name == caption) {
            numbers.push_back(n);
        }
    }
    return numbers;
}

} // namespace tovalin
