// SPDX-License-Identifier: GPL-3.0-or-later
#include "drive_list_model.h"

#include <algorithm>

namespace tovalin {

// Holds the drive rows for Qt's table views and tells the views of each change. addRow finds a
// row's place by drive number and gives it a key; data turns the row into texts, tooltips and a
// check box. The setters emit dataChanged only when the value differs, over the columns whose look
// depends on it. setDriveNumber leaves the row where it is, so sortByDriveNumber has to follow
// before the next addRow. A row index holds only until rows are inserted, removed or sorted.
int DriveListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : size();
}

int DriveListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant DriveListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= size()) {
        return {};
    }
    const DriveRow& r = row(index.row());
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        // The column number picks from this array, so its order has to follow the columns.
        const std::string* texts[] = {&r.caption, &r.capacity, &r.temp, &r.status};
        QString text = QString::fromLatin1(*texts[index.column()]);
        // Only what the list shows changes: the temperature itself stays a number for the
        // graph and the watches, and the status stays the text the row's colour follows.
        if (r.asleep && role == Qt::DisplayRole && index.column() == TempColumn) {
            text += QString::fromLatin1(kAsleepSuffix);
        } else if (r.asleep && role == Qt::ToolTipRole && index.column() != ModelColumn) {
            // The sleep note wins where idleSince is set too. Both notes leave out the model
            // column, whose tooltip stays the caption.
            text = QString::fromLatin1(kAsleepNote);
        } else if (!r.idleSince.empty() && role == Qt::ToolTipRole &&
                   index.column() != ModelColumn) {
            text = QString::fromLatin1("Idle since " + r.idleSince + kIdleNote);
        }
        // Added after the text is chosen, so the problems appear below a sleep or idle note
        // instead of being replaced by it.
        if (role == Qt::ToolTipRole && index.column() == StatusColumn && !r.mediaProblems.empty()) {
            text += "\n" + QString::fromLatin1(r.mediaProblems);
        }
        return text;
    }
    if (role == Qt::CheckStateRole && index.column() == ModelColumn) {
        return r.watched ? Qt::Checked : Qt::Unchecked;
    }
    return {};
}

bool DriveListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::CheckStateRole || index.column() != ModelColumn) {
        return false;
    }
    setWatched(index.row(), value.value<Qt::CheckState>() == Qt::Checked);
    return true;
}

Qt::ItemFlags DriveListModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == ModelColumn) {
        // Without this flag Qt's delegate ignores clicks on the check box, and setData would not
        // be called for them.
        flags |= Qt::ItemIsUserCheckable;
    }
    return flags;
}

QVariant DriveListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    static const char* const kHeaders[] = {"Model", "Capacity", "Temp", "Status"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(kHeaders[section])
                                                 : QVariant();
}

int DriveListModel::addRow(DriveRow row)
{
    // Unlike the index, the key moves with the row when the list is sorted, and dropRow does not
    // hand it back for reuse.
    row.key = ++m_lastKey;
    // Finds the first row with a higher number, which needs the rows in order. Adding drive 2 to
    // rows 0, 2, 5 gives index 2, behind its equal.
    const auto place = std::upper_bound(
        m_rows.begin(), m_rows.end(), row.driveNumber,
        [](int driveNumber, const DriveRow& other) { return driveNumber < other.driveNumber; });
    const int index = static_cast<int>(place - m_rows.begin());
    beginInsertRows({}, index, index);
    m_rows.insert(place, std::move(row));
    endInsertRows();
    return index;
}

void DriveListModel::dropRow(int index)
{
    if (index < 0 || index >= size()) {
        return;
    }
    beginRemoveRows({}, index, index);
    m_rows.erase(m_rows.begin() + index);
    endRemoveRows();
}

void DriveListModel::sortByDriveNumber()
{
    std::vector<int> order(m_rows.size()); // order[new index] = old index
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = static_cast<int>(i);
    }
    std::stable_sort(order.begin(), order.end(),
                     [this](int a, int b) { return row(a).driveNumber < row(b).driveNumber; });
    // An order already sorted means no row would move, so the views are spared a layout change.
    if (std::is_sorted(order.begin(), order.end())) {
        return;
    }
    // Sent before any row moves: views and proxies may save their place in persistent indexes on
    // this signal, and those are remapped below.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Rows with drive numbers 2, 0, 1 give order 1, 2, 0 and moved 2, 0, 1: the row at index 0
    // ends at index 2.
    std::vector<int> moved(order.size()); // moved[old index] = new index
    std::vector<DriveRow> sorted;
    for (std::size_t i = 0; i < order.size(); ++i) {
        moved[static_cast<std::size_t>(order[i])] = static_cast<int>(i);
        sorted.push_back(std::move(m_rows[static_cast<std::size_t>(order[i])]));
    }
    m_rows = std::move(sorted);
    // Selections are kept in persistent indexes; without the remapping they would stay at the old
    // positions and point to other drives.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    for (const QModelIndex& index : before) {
        after.append(this->index(moved[static_cast<std::size_t>(index.row())], index.column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void DriveListModel::setTemp(int index, const std::string& temp)
{
    DriveRow& r = m_rows.at(static_cast<std::size_t>(index));
    if (r.temp != temp) {
        r.temp = temp;
        emit dataChanged(this->index(index, TempColumn), this->index(index, TempColumn));
    }
}

void DriveListModel::setStatus(int index, const std::string& status)
{
    DriveRow& r = m_rows.at(static_cast<std::size_t>(index));
    if (r.status != status) {
        r.status = status;
        // Covers the whole stretch from model to status, since the row's colour follows this text.
        emit dataChanged(this->index(index, ModelColumn), this->index(index, StatusColumn));
    }
}

void DriveListModel::setAsleep(int index, bool asleep)
{
    DriveRow& r = m_rows.at(static_cast<std::size_t>(index));
    if (r.asleep != asleep) {
        r.asleep = asleep;
        // The model column is left out because neither its text nor its tooltip changes with
        // sleep.
        emit dataChanged(this->index(index, CapacityColumn), this->index(index, StatusColumn));
    }
}

void DriveListModel::setIdleSince(int index, const std::string& since)
{
    DriveRow& r = m_rows.at(static_cast<std::size_t>(index));
    if (r.idleSince != since) {
        r.idleSince = since;
        emit dataChanged(this->index(index, CapacityColumn), this->index(index, StatusColumn),
                         {Qt::ToolTipRole});
    }
}

void DriveListModel::setMediaProblems(int index, const std::string& problems)
{
    DriveRow& r = m_rows.at(static_cast<std::size_t>(index));
    if (r.mediaProblems != problems) {
        r.mediaProblems = problems;
        // The whole row: the window colours a row by it.
        emit dataChanged(this->index(index, 0), this->index(index, ColumnCount - 1));
    }
}

void DriveListModel::setDriveNumber(int index, int driveNumber)
{
    DriveRow& r = m_rows.at(static_cast<std::size_t>(index));
    if (r.driveNumber != driveNumber) {
        r.driveNumber = driveNumber;
        // A twin's label carries the number.
        emit dataChanged(this->index(index, 0), this->index(index, ColumnCount - 1));
    }
}

void DriveListModel::setWatched(int index, bool watched)
{
    DriveRow& r = m_rows.at(static_cast<std::size_t>(index));
    if (r.watched != watched) {
        r.watched = watched;
        emit dataChanged(this->index(index, ModelColumn), this->index(index, ModelColumn),
                         {Qt::CheckStateRole});
        // Sent only on a real change and after the row is updated, so a listener that sets the
        // same state again causes no loop.
        emit watchedChanged(index, watched);
    }
}

std::string DriveListModel::driveLabel(int index) const
{
    const DriveRow& driveRow = row(index);
    // Rows are told apart by address, so a row is not its own twin. Two rows with caption "X" and
    // numbers 0 and 3 become "X (drive 0)" and "X (drive 3)"; once one is dropped, the other is
    // plain "X" again.
    for (const DriveRow& other : m_rows) {
        if (&other != &driveRow && other.caption == driveRow.caption) {
            return driveRow.caption + " (drive " + std::to_string(driveRow.driveNumber) + ")";
        }
    }
    return driveRow.caption;
}

} // namespace tovalin
