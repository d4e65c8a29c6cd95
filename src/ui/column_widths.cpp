// SPDX-License-Identifier: GPL-3.0-or-later
#include "column_widths.h"

#include "page_frame.h"

#include <QAbstractItemDelegate>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeView>
#include <algorithm>

namespace tovalin {

// Measures texts and cells in pixels and turns the results into column widths. TextColumnWidth and
// WidestCell supply the needed widths, FittedColumnWidth weighs one against design and header, and
// FitColumns applies that to the view.
int TextColumnWidth(const QTreeView& view, const QStringList& texts, bool bold)
{
    QFont font = view.font();
    font.setBold(bold);
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const QString& text : texts) {
        widest = std::max(widest, metrics.horizontalAdvance(text));
    }
    // The margins a cell keeps on both sides of its text.
    const int margin = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
    // A focus margin of 2 makes margin 3, so a text 40 wide needs 40 + 6 + 2 = 48.
    return widest + 2 * margin + 2;
}

// Asks each cell's own delegate, so what it adds beside the text counts too. Only top-level rows
// are visited.
int WidestCell(const QTreeView& view, int column)
{
    const QAbstractItemModel* model = view.model();
    if (model == nullptr) {
        return 0;
    }
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.widget = &view;
    option.font = view.font();
    int widest = 0;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, column);
        widest =
            std::max(widest, view.itemDelegateForIndex(index)->sizeHint(option, index).width());
    }
    return widest;
}

int FittedColumnWidth(const QTreeView& view, int column, int designWidth, int needed)
{
    return std::max({Scaled(&view, designWidth), view.header()->sectionSizeHint(column), needed});
}

int FitColumns(QTreeView& view, const std::vector<int>& designWidths,
               const std::vector<int>& needed)
{
    int total = 0;
    for (std::size_t column = 0; column < designWidths.size(); ++column) {
        const int c = static_cast<int>(column);
        if (view.isColumnHidden(c)) {
            continue;
        }
        // A column past the end of `needed` counts as 0, leaving design width and header to
        // decide.
        const int width = FittedColumnWidth(view, c, designWidths[column],
                                            column < needed.size() ? needed[column] : 0);
        view.setColumnWidth(c, width);
        total += width;
    }
    // The scroll bar's room is counted even while it is hidden: columns totalling 186, a frame of
    // 1 and a bar of 14 give 202.
    return total + 2 * view.frameWidth() + view.verticalScrollBar()->sizeHint().width();
}

} // namespace tovalin
