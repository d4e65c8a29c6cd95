// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// ts2, "Monitor Drive": lv1, the table of the selected drive's attributes. Green rows, red bold
// rows for attributes in a bad state, light grey behind the even rows.

#include "drive/smart_result.h"
#include "settings/drive_history.h"

#include <QStringList>
#include <QWidget>
#include <optional>

class QTreeWidget;

namespace tovalin {

class AttributePage : public QWidget {
    Q_OBJECT

public:
    enum Column { Name, Threshold, Current, Worst, RawValue, Change, State, ColumnCount };

    explicit AttributePage(QWidget* parent = nullptr);

    void clear();
    // Appends a row for each attribute of the read, in table order. With `before`, the
    // drive's oldest sample of the last 7 days, each raw value's change since then is shown.
    void SmartDisk(const TSmartResult& result,
                   const std::optional<HistorySample>& before = std::nullopt);
    // Whether the 7-day change column is shown; hidden, the table needs less room.
    void setChangeColumnShown(bool shown);
    // The room the change column takes when shown.
    int changeColumnWidth() const;
    // The attribute id of a row, or -1.
    int attributeIdOf(int row) const;

    QTreeWidget* table() const { return lv1; }

signals:
    // An attribute was double-clicked: its history is wanted.
    void historyRequested(int attributeId);
    // The name column grew for a drive's longer names: the window may want more room.
    void widened();

private:
    void fitColumns();
    // Fits the columns again and lets the layouts around the table take its new size.
    void refit();
    // The name column is sized for the ATA attributes' names; a drive with longer ones (a
    // SAS/SCSI disk's, an NVMe drive's) widens it when it is first shown.
    void fitNamesOf(const TSmartResult& result);

    QTreeWidget* lv1;
    QStringList m_longNames;
    int m_nameWidth = 0;
    std::vector<int> m_ids; // per row
    int m_changeWidth = 0;
};

} // namespace tovalin
