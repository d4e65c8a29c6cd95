// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The drive list's cells, drawn by the style, with a frame of their own around a check box
// that sits on a dark background. Fusion, the style Qt uses under GTK and most desktops, draws
// the box's frame from the window colour darkened: on a dark theme that is the very colour of
// the row, and an unticked box vanishes, hiding which drives can be watched.

#include <QStyledItemDelegate>

namespace tovalin {

class CheckFrameDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

} // namespace tovalin
