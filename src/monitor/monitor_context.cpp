#include "monitor_context.h"

#include <algorithm>

namespace tovalin {

void MonitorContext::setDriveCount(int count)
{
    const auto entries = static_cast<std::size_t>(std::max(count, 0));
    DriveNames.assign(entries, std::string());
    TempLimits.assign(entries, 0);
}

std::vector<int> MonitorContext::drivesOfRow(int row) const
{
    std::vector<int> drives;
    const std::string& caption = rows.row(row).caption;
    for (int n = 0; n < static_cast<int>(DriveNames.size()); ++n) {
        if (DriveNames[n] == caption) {
            drives.push_back(n);
        }
    }
    return drives;
}

} // namespace tovalin
