#pragma once

// What the watches share: the drive list, the drive names, the temperature limits, the
// settings and the ways to reach the user. All of it lives on the window thread.

#include "drive/media_health.h"
#include "drive_list_model.h"
#include "monitor_services.h"
#include "problem_memory.h"
#include "settings/settings_store.h"
#include "shutdown_action.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tovalin {

struct MonitorContext {
    MonitorContext(SettingsStores& settings, MonitorServices services, SystemPower& power)
        : settings(settings), services(services), shutdown(power, services.dialogs)
    {
    }

    SettingsStores& settings;
    MonitorServices services;
    ShutdownAction shutdown;
    DriveListModel rows;
    // Index = drive number, one entry per drive the platform numbers: the model text of each
    // listed drive, empty when not listed.
    std::vector<std::string> DriveNames;
    // Index = drive number, as DriveNames: the temperature limit last loaded, 0 when none is
    // known.
    std::vector<std::int32_t> TempLimits;
    // The life used at or above which an NVMe drive's wear counts as a media problem.
    int wearLevel = kDefaultWearLevel;
    // How often the health check raises a problem that has not changed, and what it raised.
    RepeatProblems repeatProblems = RepeatProblems::EveryCheck;
    ProblemMemory problems;
    std::function<MonitorClock::time_point()> clock = [] { return MonitorClock::now(); };

    // Makes room for drive numbers 0 to `count` - 1, none listed and no limit known.
    void setDriveCount(int count);

    // The drive numbers whose name is the caption of `row` (several, for drives of one model):
    // a lookup by model text. A row's own drive is its `driveNumber`.
    std::vector<int> drivesOfRow(int row) const;

    // Whether `driveNumber` is one the inventory considers (an index of DriveNames and
    // TempLimits).
    bool knowsDrive(int driveNumber) const
    {
        return driveNumber >= 0 && driveNumber < static_cast<int>(DriveNames.size());
    }
};

} // namespace tovalin
