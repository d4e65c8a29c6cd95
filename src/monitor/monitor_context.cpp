#include "monitor_context.h"

namespace tovalin {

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
