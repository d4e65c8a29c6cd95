// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The drive list: one DriveRow per listed drive, in drive-number order, as an item model
// the window shows. Columns "Model" (with the watched check box), "Capacity", "Temp",
// "Status". Rows are added by detection, as the drives' reads come back, and when the disks
// are detected anew the rows of disks that went are removed and those of disks that came added.

#include <QAbstractTableModel>
#include <cstdint>
#include <string>
#include <vector>

namespace tovalin {

struct DriveRow {
    // The drive this row shows: two rows of one model are two drives. It follows the row's disk
    // when the disks are numbered anew; -1 once the disk is gone.
    int driveNumber = -1;
    std::string caption;  // the drive's model text: its identity everywhere
    std::string capacity; // "465 GB"
    std::string temp;     // "41", "0" when the read gave none
    std::string status;   // "OK", "Warning" or empty
    bool watched = false;
    // The last poll left the drive unread because it sleeps; temp and status are from before.
    bool asleep = false;
    // When the poll began to leave the drive unread because nobody used it ("14:05"), so it
    // can spin down; empty while it is read. Temp and status are from its last read.
    std::string idleSince{};
    // What is wrong with its media ("Bad sectors: 63 reallocated, 529 pending"), empty when
    // nothing is: such a drive never looks plainly healthy, whatever its status.
    std::string mediaProblems{};
    // Given by the list when the row is added and never given again: what a view keeps per
    // row (a tray icon, a line of the graph) follows its row by it as rows come, go and move.
    std::uint64_t key = 0;
};

// What the list adds to the temperature of a sleeping drive, and says of it in tooltips.
inline constexpr const char* kAsleepSuffix = " (asleep)";
inline constexpr const char* kAsleepNote =
    "Asleep: not read, so as not to spin it up; temperature and status are from its last read";
// What the list says of an idle disk, after "Idle since " and the time.
inline constexpr const char* kIdleNote =
    ": not read while nobody uses it, so that it can spin down; temperature and status are "
    "from its last read";

class DriveListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { ModelColumn, CapacityColumn, TempColumn, StatusColumn, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Adds the row in its drive-number place: before the rows of higher drive numbers, which
    // move down one. Returns its index.
    int addRow(DriveRow row);
    void dropRow(int index);
    // Puts the rows in drive-number order again once their disks have new numbers; a view's
    // selection stays on its row.
    void sortByDriveNumber();
    const DriveRow& row(int index) const { return m_rows.at(static_cast<std::size_t>(index)); }
    int size() const { return static_cast<int>(m_rows.size()); }
    void setTemp(int index, const std::string& temp);
    // The whole row changes with it: the window colours a row by its status.
    void setStatus(int index, const std::string& status);
    void setWatched(int index, bool watched);
    void setAsleep(int index, bool asleep);
    void setIdleSince(int index, const std::string& since);
    void setMediaProblems(int index, const std::string& problems);
    // The row's disk has another number now, or none (-1). The row keeps its place.
    void setDriveNumber(int index, int driveNumber);

    // The row's model text, with its drive number when another row shows the same model:
    // what a pop-up or a tray icon names a drive by, so twins can be told apart.
    std::string driveLabel(int index) const;

signals:
    // The user ticked or unticked the row's check box, or start-up restored it.
    void watchedChanged(int index, bool watched);

private:
    std::vector<DriveRow> m_rows;
    std::uint64_t m_lastKey = 0;
};

} // namespace tovalin
