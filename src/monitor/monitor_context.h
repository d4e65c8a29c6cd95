// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the watches share: the drive list, what is known of each drive number, the settings
// and the ways to reach the user. All of it lives on the window thread.

#include "drive/media_health.h"
#include "drive_list_model.h"
#include "drive_state.h"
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
    // Index = drive number, one entry per drive the platform numbers.
    std::vector<DriveState> drives;
    // The life used at or above which an NVMe drive's wear counts as a media problem.
    int wearLevel = kDefaultWearLevel;
    // How often the health check raises a problem that has not changed, and what it raised.
    RepeatProblems repeatProblems = RepeatProblems::EveryCheck;
    ProblemMemory problems;
    std::function<MonitorClock::time_point()> clock = [] { return MonitorClock::now(); };

    // Makes room for drive numbers 0 to `count` - 1, none listed, no limit known and nothing
    // remembered.
    void setDriveCount(int count);

    // The drive numbers whose name is the caption of `row` (several, for drives of one model):
    // a lookup by model text. A row's own drive is its `driveNumber`.
    std::vector<int> drivesOfRow(int row) const;

    // Whether `driveNumber` is one the inventory considers (an index of `drives`).
    bool knowsDrive(int driveNumber) const
    {
        return driveNumber >= 0 && driveNumber < static_cast<int>(drives.size());
    }

    DriveState& drive(int driveNumber) { return drives.at(static_cast<std::size_t>(driveNumber)); }
    const DriveState& drive(int driveNumber) const
    {
        return drives.at(static_cast<std::size_t>(driveNumber));
    }
};

} // namespace tovalin
