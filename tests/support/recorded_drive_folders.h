// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The folders of every recorded real drive of the fixtures, ATA and NVMe, in name order.

#include <algorithm>
#include <filesystem>
#include <vector>

namespace tovalin::testing {

inline std::vector<std::filesystem::path>
RecordedDriveFolders(const std::filesystem::path& fixtures)
{
    std::vector<std::filesystem::path> folders;
    for (const char* kind : {"ata", "nvme"}) {
        for (const auto& entry : std::filesystem::directory_iterator(fixtures / kind)) {
            if (entry.is_directory()) {
                folders.push_back(entry.path());
            }
        }
    }
    std::sort(folders.begin(), folders.end());
    return folders;
}

} // namespace tovalin::testing
