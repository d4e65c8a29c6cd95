// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// lvDrvList: the drive list as the window shows it. One row per drive, whole-row selection
// that stays visible when the list loses focus, the watched check box in the "Model" column,
// green rows for drives whose status is "OK" and red bold rows for the others.

#include <QColor>
#include <QIdentityProxyModel>
#include <QTreeView>

namespace tovalin {

class DriveListModel;

// The drive list's model with its row colours.
class ColouredDriveList : public QIdentityProxyModel {
    Q_OBJECT

public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override;
    // The list's background, which the warning colour must stand out from.
    void setBackground(const QColor& background) { m_background = background; }

private:
    QColor m_background = Qt::white;
};

class DriveListView : public QTreeView {
    Q_OBJECT

public:
    // Design widths at 96 dpi; the "Model" column takes what the others leave of 389.
    static constexpr int kCapacityWidth = 80;
    static constexpr int kTempWidth = 50;
    static constexpr int kStatusWidth = 80;
    static constexpr int kModelWidth = 399 - 10 - kCapacityWidth - kTempWidth - kStatusWidth;

    DriveListView(DriveListModel& model, QWidget* parent = nullptr);

    // The selected row, or -1.
    int selectedRow() const;
    void selectRow(int row);
    // The design's column widths for the font and screen, wide enough for every row's texts;
    // the list is made wide enough to show them all.
    void setDesignColumnWidths();
    // The row height times `rows` plus the header: the height that shows that many rows.
    int heightForRows(int rows) const;

    // What the list says when it has no row: why, and where to look instead.
    static constexpr const char* kNoDriveText =
        "No drive to show: no disk here reports a model name (a virtual machine's virtio disk "
        "reports none). 'tovalin-smart list' lists every disk.";

signals:
    // The user chose a row (click or keys); sent once the row is the selected one.
    void rowChosen(int row);

protected:
    void paintEvent(QPaintEvent* event) override;
    // A theme changed while the program runs: the warning colour follows the new background.
    void changeEvent(QEvent* event) override;
    // A click never leaves the list without a selected row (Ctrl+click on the selected row
    // would): the pages always have a drive to show.
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;

private:
    ColouredDriveList m_colours;
};

} // namespace tovalin
