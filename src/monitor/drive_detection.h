#pragma once

#include "drive/disk_size_io.h"
#include "drive/drive_count.h"
#include "drive/drive_io.h"
#include "drive/drive_model_lookup.h"
#include "monitor_context.h"
#include "settings/event_log.h"

#include <filesystem>
#include <optional>

namespace tovalin {

struct DetectionSources {
    DriveCount& count;
    DriveModelLookup& models;
    DriveIo& drives;
    DiskOpener& disks;
};

// Builds the inventory once at start-up: DriveNames and TempLimits sized to the drives the
// platform numbers, and, in drive-number order, a row and a DriveNames entry for every drive
// with a model text, its capacity, temperature and status, and the start-up notices
// ("MessageWhenStart", "Log") for a drive with an attribute in a bad state. Saves the log to
// `logFile` after each listed drive; a log that cannot be saved is reported and detection goes on.
// Without `logFile` (the file is there but could not be read, and must not be replaced by the few
// records in memory) nothing is saved.
void SmartDetect(MonitorContext& context, const DetectionSources& sources, EventLog& log,
                 const std::optional<std::filesystem::path>& logFile);

} // namespace tovalin
