// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The per-drive temperature icons, one slot per row of the drive list: made for the watched
// rows at start-up, refreshed after every poll, and made, shown again or hidden by "Apply",
// which also keeps the watched drives' keys (a key makes its drive watched at the next start).
// A slot follows its row (by the row's key) as disks come and go: a row that goes takes its
// icon with it, and a watched row that comes after start-up gets its icon at the refresh after.

#include "monitor/drive_list_model.h"
#include "monitor/monitor_services.h"
#include "settings/settings_store.h"
#include "temperature_icon.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace tovalin {

class DriveTrayIcons final : public TrayIcons {
public:
    DriveTrayIcons(DriveListModel& rows, SettingsStores& settings, TemperatureIconFactory& factory,
                   std::function<void(bool running)> setPollRunning);

    // With true, makes the icons of the watched rows; with false, refreshes text and tooltip.
    void TaryReNew(bool create) override;
    // "Apply" of the tray group.
    void ShowSystemTrayItems0Click();
    // Every icon takes the colour now stored for its drive (after the preferences' OK).
    void refreshColours();

    // The icon in `row`'s slot, or null; and whether it is enabled (not hidden by "Apply").
    TemperatureIcon* icon(int row) const;
    bool enabled(int row) const;

private:
    struct Slot {
        std::unique_ptr<TemperatureIcon> icon;
        bool enabled = false;
    };
    Slot& slot(int row);
    // Drops the slots of rows that went; with `makeNew`, makes the icons of watched rows that
    // came since the icons were made.
    void followRows(bool makeNew);
    void makeIcon(int row, SettingsStore& store);
    std::int32_t colourOf(SettingsStore& store, const std::string& caption);
    bool anyWatched(const std::string& caption) const;
    // The row's model text, with its drive number when another row shows the same model, and
    // a line saying so when the drive was left asleep.
    std::string toolTipOf(int row) const;

    DriveListModel& m_rows;
    SettingsStores& m_settings;
    TemperatureIconFactory& m_factory;
    std::function<void(bool)> m_setPollRunning;
    std::map<std::uint64_t, Slot> m_slots; // by row key; a row with none never had a slot
    bool m_made = false;                   // TaryReNew(true) made the start-up's icons
};

} // namespace tovalin
