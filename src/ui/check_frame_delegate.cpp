// SPDX-License-Identifier: GPL-3.0-or-later
#include "check_frame_delegate.h"

#include "row_colours.h"

#include <QApplication>
#include <QPainter>

namespace tovalin {

void CheckFrameDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    if (!cell.features.testFlag(QStyleOptionViewItem::HasCheckIndicator)) {
        return;
    }
    const bool selected = cell.state.testFlag(QStyle::State_Selected);
    const QPalette::ColorGroup group =
        cell.state.testFlag(QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
    const QColor background = selected ? cell.palette.color(group, QPalette::Highlight)
                              : cell.backgroundBrush.style() != Qt::NoBrush
                                  ? cell.backgroundBrush.color()
                                  : cell.palette.color(group, QPalette::Base);
    if (!rowcolours::IsDark(background)) {
        return; // the style's own frame stands out on a light row
    }
    const QColor text =
        cell.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    const QStyle* style = cell.widget != nullptr ? cell.widget->style() : QApplication::style();
    const QRect box =
        style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &cell, cell.widget);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    // Two thirds of the way from the row to the text: quieter than the text, and well over the
    // 3:1 a line needs against the row.
    painter->setPen(rowcolours::Blend(background, text, 2.0 / 3.0));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(box.adjusted(0, 0, -1, -1));
    painter->restore();
}

} // namespace tovalin
