// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "drive/disk_size_io.h"
#include "drive/drive_count.h"
#include "drive/drive_io.h"
#include "drive/drive_model_lookup.h"
#include "drive/smart_result.h"
#include "monitor_context.h"
#include "settings/event_log.h"
#include "start_notices.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovalin {

// What detection reads through. Shared with its workers: one stuck in a drive keeps them alive.
struct DetectionSources {
    std::shared_ptr<DriveModelLookup> models;
    std::shared_ptr<DriveIo> drives;
    std::shared_ptr<DiskOpener> disks;
};

// What detection learns of one listed drive.
struct DetectedDrive {
    int driveNumber = 0;
    std::string model;
    TSmartResult result;
    std::string capacity; // "465 GB"
};

// Reads drive `n` for the inventory: its model text and, when it has one, its S.M.A.R.T. data
// and capacity. Nothing when there is no drive n. Talks only to the drives: runs on a worker.
std::optional<DetectedDrive> DetectDrive(const DetectionSources& sources, int n);

// The row a detected drive is listed in, unwatched.
DriveRow RowOf(const DetectedDrive& drive, int wearLevel);

// The inventory built once at start-up, on the window thread, from DetectDrive's results as
// they come back, in any order. Each listed drive gets its row in drive-number order and its
// drive name as soon as its result is back, so a slow drive holds up no other row. The
// start-up notices ("MessageWhenStart" pop-up, then the "Log" record) of a drive with an
// attribute in a bad state are raised in drive-number order all the same: a drive's wait until
// every lower-numbered drive is back. When all are back the log is saved to `logFile` once, if
// a drive was listed; a log that cannot be saved is reported. Without `logFile` (the file is
// there but could not be read, and must not be replaced by the few records in memory) nothing
// is saved.
class StartUpDetection {
public:
    StartUpDetection(MonitorContext& context, EventLog& log,
                     std::optional<std::filesystem::path> logFile, std::function<void()> finished);

    // Makes room for drive numbers 0 to `driveCount` - 1; with none, detection is finished.
    void begin(int driveCount);
    // Drive `n`'s result, nothing when there is no drive n.
    void driveBack(int n, std::optional<DetectedDrive> drive);
    bool isFinished() const { return m_finished; }

private:
    // The notices of the drives back, from the lowest number not yet noticed up to the first
    // drive still out.
    void raiseNotices();
    void finish();

    // Per drive number: nothing while out; back with a notice to raise, or none.
    struct Back {
        std::optional<StartNotice> notice;
    };

    MonitorContext& m_context;
    EventLog& m_log;
    std::optional<std::filesystem::path> m_logFile;
    std::function<void()> m_onFinished;
    std::vector<std::optional<Back>> m_back;
    std::size_t m_nextNotice = 0;
    bool m_listed = false;
    bool m_finished = false;
    StartNotices m_notices;
};

} // namespace tovalin
