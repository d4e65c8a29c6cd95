// SPDX-License-Identifier: GPL-3.0-or-later
#include "drive_tray_icons.h"

#include "settings/settings_layout.h"

#include <set>

namespace tovalin {

// Keeps a tray icon for drive rows in slots found by the row's key, not its position, so an icon
// stays with its drive when rows move. TaryReNew brings the slots in line with the rows and
// refreshes the texts of watched drives, making the icons too when asked.
// ShowSystemTrayItems0Click applies the user's ticks: it makes, shows or hides icons and updates
// the stored keys while polling is stopped. Once TaryReNew has made icons, m_made lets watched
// rows that appear later get theirs without a click.
DriveTrayIcons::DriveTrayIcons(DriveListModel& rows, SettingsStores& settings,
                               TemperatureIconFactory& factory,
                               std::function<void(bool running)> setPollRunning)
    : m_rows(rows), m_settings(settings), m_factory(factory),
      m_setPollRunning(std::move(setPollRunning))
{
}

DriveTrayIcons::Slot& DriveTrayIcons::slot(int row)
{
    // Adds an empty slot when the key has none, which also makes the row count as known to
    // followRows.
    return m_slots[m_rows.row(row).key];
}

TemperatureIcon* DriveTrayIcons::icon(int row) const
{
    if (row < 0 || row >= m_rows.size()) {
        return nullptr;
    }
    // Looked up with find, so that asking about a row does not add a slot for it.
    const auto found = m_slots.find(m_rows.row(row).key);
    return found == m_slots.end() ? nullptr : found->second.icon.get();
}

bool DriveTrayIcons::enabled(int row) const
{
    if (row < 0 || row >= m_rows.size()) {
        return false;
    }
    const auto found = m_slots.find(m_rows.row(row).key);
    return found != m_slots.end() && found->second.enabled;
}

void DriveTrayIcons::followRows(bool makeNew)
{
    std::set<std::uint64_t> keys;
    for (int row = 0; row < m_rows.size(); ++row) {
        keys.insert(m_rows.row(row).key);
    }
    // The icons of rows that went go with their slots.
    std::erase_if(m_slots, [&keys](const auto& entry) { return keys.count(entry.first) == 0; });
    std::unique_ptr<SettingsStore> store;
    for (int row = 0; row < m_rows.size(); ++row) {
        const DriveRow& driveRow = m_rows.row(row);
        if (m_slots.count(driveRow.key) != 0) {
            continue;
        }
        m_slots[driveRow.key]; // known from now on: a later tick is the user's, for "Apply"
        if (makeNew && driveRow.watched) {
            // Opened for the first new icon and shared by the others, so a pass that makes none
            // leaves the settings alone.
            if (!store) {
                store = m_settings.open();
            }
            makeIcon(row, *store);
        }
    }
}

std::string DriveTrayIcons::toolTipOf(int row) const
{
    const DriveRow& driveRow = m_rows.row(row);
    std::string text = m_rows.driveLabel(row);
    // Asleep goes before idle, so only one of the two notes appears; media problems are added in
    // either case.
    if (driveRow.asleep) {
        text += "\nAsleep: not read, the last temperature is shown";
    } else if (!driveRow.idleSince.empty()) {
        text += "\nIdle since " + driveRow.idleSince + ": not read, the last temperature is shown";
    }
    if (!driveRow.mediaProblems.empty()) {
        text += "\n" + driveRow.mediaProblems;
    }
    return text;
}

bool DriveTrayIcons::anyWatched(const std::string& caption) const
{
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows.row(row).watched && m_rows.row(row).caption == caption) {
            return true;
        }
    }
    return false;
}

void DriveTrayIcons::refreshColours()
{
    const auto store = m_settings.open();
    for (int row = 0; row < m_rows.size(); ++row) {
        if (TemperatureIcon* i = icon(row)) {
            i->setColour(colourOf(*store, m_rows.row(row).caption));
        }
    }
}

std::int32_t DriveTrayIcons::colourOf(SettingsStore& store, const std::string& caption)
{
    // The colour is a value named after the caption, apart from the key of that name which
    // ShowSystemTrayItems0Click creates and deletes. Drives with the same caption share one
    // colour.
    if (store.OpenKey(layout::SettingsKey, false) && store.ValueExists(caption)) {
        return store.ReadInteger(caption);
    }
    return layout::DefaultTrayColour;
}

void DriveTrayIcons::makeIcon(int row, SettingsStore& store)
{
    Slot& s = slot(row);
    // Takes the place of any icon the slot already held.
    s.icon = m_factory.createIcon();
    s.enabled = true;
    s.icon->setColour(colourOf(store, m_rows.row(row).caption));
    s.icon->setVisible(true);
}

void DriveTrayIcons::TaryReNew(bool create)
{
    // A refresh, after every poll, needs no setting: the store is opened only to make icons.
    const auto store = create ? m_settings.open() : nullptr;
    // With create set, followRows makes no icons, since the loop below makes one for each watched
    // row and they would be made twice. m_made is updated only afterwards, so it still tells here
    // whether an earlier call made icons.
    followRows(m_made && !create);
    m_made = m_made || create;
    for (int row = 0; row < m_rows.size(); ++row) {
        const DriveRow& driveRow = m_rows.row(row);
        if (!driveRow.watched) {
            continue; // its icon, if any, keeps its last text
        }
        if (create) {
            makeIcon(row, *store);
        }
        if (TemperatureIcon* i = icon(row)) {
            i->setText(driveRow.temp);
            i->setToolTip(toolTipOf(row));
        }
    }
}

void DriveTrayIcons::ShowSystemTrayItems0Click()
{
    m_setPollRunning(false);
    // Restarts polling from its destructor, so it resumes on every way out, also when the settings
    // throw.
    struct ResumePoll {
        std::function<void(bool)>& set;
        ~ResumePoll() { set(true); }
    } resume{m_setPollRunning};

    const auto store = m_settings.open();
    for (int row = 0; row < m_rows.size(); ++row) {
        const DriveRow& driveRow = m_rows.row(row);
        if (driveRow.watched) {
            if (store->OpenKey(layout::SettingsKey, true) && !store->KeyExists(driveRow.caption)) {
                store->CreateKey(driveRow.caption);
            }
            Slot& s = slot(row);
            // No icon yet: the row was not watched when its slot was made, so it is made here and
            // given its text at once instead of after the next poll.
            if (!s.icon) {
                makeIcon(row, *store);
                s.icon->setText(driveRow.temp);
                s.icon->setToolTip(toolTipOf(row));
            } else if (!s.enabled) {
                // The icon was only hidden by an earlier untick, so showing it again is enough.
                s.enabled = true;
                s.icon->setVisible(true);
            }
        } else if (TemperatureIcon* i = icon(row)) {
            // Drives of one model share their key: it goes only with the last of them watched.
            if (!anyWatched(driveRow.caption) && store->OpenKey(layout::SettingsKey, false)) {
                store->DeleteKey(driveRow.caption);
            }
            // Hidden but kept in its slot, so a later tick can bring it back; followRows destroys
            // it when the row goes.
            slot(row).enabled = false;
            i->setVisible(false);
        }
    }
}

} // namespace tovalin
