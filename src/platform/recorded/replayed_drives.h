// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Recorded drives standing in for a whole machine: drive N replays the N-th folder, as
// `tovalin-smart record` writes it, an ATA drive's three sectors or an NVMe drive's two
// admin-command answers. Model texts and capacities come from the recorded IDENTIFY data
// (Identify Controller for NVMe), so the monitor shows exactly what the drive reported when
// it was recorded.

#include "drive/disk_size_io.h"
#include "drive/drive_count.h"
#include "drive/drive_model_lookup.h"
#include "recorded_drive_io.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovalin {

class ReplayedDrives final : public DriveModelLookup, public DiskOpener, public DriveCount {
public:
    explicit ReplayedDrives(const std::vector<std::filesystem::path>& folders);

    // The drives, for reads; shared with the workers that read them.
    std::shared_ptr<RecordedDriveIo> drives() const { return m_io; }
    // What is wrong with the recorded files of each folder, one text per problem.
    const std::vector<std::string>& problems() const { return m_problems; }

    std::string GetDriveModel(int driveNumber) override;
    std::unique_ptr<DiskSizeIo> openDisk(int driveNumber) override;
    // One drive per folder, whether or not its files could be read.
    int driveCount() override { return static_cast<int>(m_identities.size()); }

private:
    // The recorded model text and size in bytes of drive N, when it has them.
    struct Identity {
        std::string model;
        std::optional<std::int64_t> bytes;
    };

    std::vector<std::optional<Identity>> m_identities;
    std::shared_ptr<RecordedDriveIo> m_io = std::make_shared<RecordedDriveIo>();
    std::vector<std::string> m_problems;
};

} // namespace tovalin
