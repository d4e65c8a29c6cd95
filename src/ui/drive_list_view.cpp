// SPDX-License-Identifier: GPL-3.0-or-later
#include "drive_list_view.h"

#include "check_frame_delegate.h"
#include "column_widths.h"
#include "monitor/drive_list_model.h"
#include "row_colours.h"

#include <QEvent>
#include <QHeaderView>
#include <QPainter>

namespace tovalin {

QVariant ColouredDriveList::data(const QModelIndex& index, int role) const
{
    if (role != Qt::ForegroundRole && role != Qt::FontRole) {
        return QIdentityProxyModel::data(index, role);
    }
    const QString status =
        QIdentityProxyModel::data(this->index(index.row(), DriveListModel::StatusColumn),
                                  Qt::DisplayRole)
            .toString();
    const bool good = rowcolours::DriveRowIsGood(status.toStdString());
    if (role == Qt::ForegroundRole) {
        const auto* rows = static_cast<const DriveListModel*>(sourceModel());
        if (good && !rows->row(index.row()).mediaProblems.empty()) {
            return rowcolours::WarningColour(m_background);
        }
        return rowcolours::TextColour(good, m_background);
    }
    return good ? QVariant() : QVariant(rowcolours::RowFont(QFont(), false));
}

DriveListView::DriveListView(DriveListModel& model, QWidget* parent) : QTreeView(parent)
{
    m_colours.setSourceModel(&model);
    m_colours.setBackground(palette().color(QPalette::Base));
    setModel(&m_colours);
    setItemDelegate(new CheckFrameDelegate(this));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A screen reader says the rows' cells as the list shows them; the list needs a name, and
    // when empty the description says why, as the painted text does.
    setAccessibleName("Drive list");
    const auto describe = [this] {
        setAccessibleDescription(m_colours.rowCount() > 0 ? QString() : tr(kNoDriveText));
    };
    connect(&m_colours, &QAbstractItemModel::rowsInserted, this, describe);
    connect(&m_colours, &QAbstractItemModel::rowsRemoved, this, describe);
    connect(&m_colours, &QAbstractItemModel::modelReset, this, describe);
    describe();
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(true);
    // The selection stays visible when the focus is elsewhere, as in the design.
    QPalette colours = palette();
    for (const auto role : {QPalette::Highlight, QPalette::HighlightedText}) {
        colours.setColor(QPalette::Inactive, role, colours.color(QPalette::Active, role));
    }
    setPalette(colours);
    // Announced once the selection has moved, which every page reads: a mouse press makes a
    // row current before it selects it, so the current row alone would name the new row while
    // the selection still held the old one.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const int row = selectedRow();
        if (row >= 0) {
            emit rowChosen(row);
        }
    });
    setDesignColumnWidths();
}

int DriveListView::selectedRow() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void DriveListView::selectRow(int row)
{
    if (row < 0 || row >= model()->rowCount()) {
        return;
    }
    // Selected from code: no rowChosen, which stands for the user's choice.
    const QSignalBlocker quiet(selectionModel());
    const QModelIndex index = model()->index(row, 0);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
    viewport()->update();
}

QItemSelectionModel::SelectionFlags DriveListView::selectionCommand(const QModelIndex& index,
                                                                    const QEvent* event) const
{
    const QItemSelectionModel::SelectionFlags command = QTreeView::selectionCommand(index, event);
    if (index.isValid() &&
        (command & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle))) {
        return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    }
    return command;
}

void DriveListView::setDesignColumnWidths()
{
    std::vector<int> cells;
    for (int column = 0; column < DriveListModel::ColumnCount; ++column) {
        cells.push_back(WidestCell(*this, column));
    }
    // Room for the widest temperature of a drive left asleep, so a drive falling asleep later
    // neither cuts its text nor widens the window.
    int& temp = cells[DriveListModel::TempColumn];
    temp = std::max(temp, TextColumnWidth(*this, {QString("100") + kAsleepSuffix}, true));
    setMinimumWidth(
        FitColumns(*this, {kModelWidth, kCapacityWidth, kTempWidth, kStatusWidth}, cells));
}

void DriveListView::changeEvent(QEvent* event)
{
    QTreeView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        m_colours.setBackground(palette().color(QPalette::Base));
        viewport()->update();
    }
}

void DriveListView::paintEvent(QPaintEvent* event)
{
    QTreeView::paintEvent(event);
    if (model()->rowCount() > 0) {
        return;
    }
    // An empty list would look like a program that found nothing to watch, or one still busy.
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    const int margin = fontMetrics().height() / 2;
    painter.drawText(viewport()->rect().adjusted(margin, margin, -margin, -margin),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, tr(kNoDriveText));
}

int DriveListView::heightForRows(int rows) const
{
    const int rowHeight = std::max(sizeHintForRow(0), fontMetrics().height() + 4);
    return header()->sizeHint().height() + rows * rowHeight + 2 * frameWidth();
}

} // namespace tovalin
