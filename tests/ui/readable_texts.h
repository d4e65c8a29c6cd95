// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Every text a window shows, each with the colour it is written in and the background it is
// actually painted on: the commonest pixel of the text's own area in a grab of the window,
// which is what the eye sees behind the letters whatever filled it (a palette, a row's brush,
// a selection, a chart that paints itself). Disabled controls are left out, as WCAG does.

#include "contrast.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <map>
#include <vector>

namespace tovalin::testing {

struct ShownText {
    QString what;
    QColor ink;
    QRect area; // in the window's coordinates
};

inline QRect AreaIn(const QWidget& window, const QWidget& widget, const QRect& rect)
{
    const QRect seen = rect & widget.visibleRegion().boundingRect();
    return seen.isEmpty() ? QRect() : seen.translated(widget.mapTo(&window, QPoint(0, 0)));
}

inline QColor InkOf(const QWidget& widget)
{
    return widget.palette().color(widget.foregroundRole());
}

// The cells of a list or table in the item's colour. A selected cell is left out: it is
// written in the theme's own pair (HighlightedText on Highlight), which the window does not
// choose; Fusion's standard light pair, white on blue, reaches only 3.7:1.
inline void AddCells(const QWidget& window, const QAbstractItemView& view,
                     std::vector<ShownText>& texts)
{
    const QAbstractItemModel* model = view.model();
    if (model == nullptr) {
        return;
    }
    const QPalette::ColorGroup group =
        view.isActiveWindow() ? QPalette::Active : QPalette::Inactive;
    for (int row = 0; row < model->rowCount(); ++row) {
        for (int column = 0; column < model->columnCount(); ++column) {
            const QModelIndex index = model->index(row, column);
            const QString text = index.data().toString();
            if (text.isEmpty() ||
                (view.selectionModel() != nullptr && view.selectionModel()->isSelected(index))) {
                continue;
            }
            const QVariant foreground = index.data(Qt::ForegroundRole);
            const QColor ink = foreground.isValid() ? foreground.value<QBrush>().color()
                                                    : view.palette().color(group, QPalette::Text);
            const QRect area = AreaIn(window, *view.viewport(), view.visualRect(index));
            if (!area.isEmpty()) {
                texts.push_back({view.objectName() + " " + text, ink, area});
            }
        }
    }
}

inline std::vector<ShownText> ShownTexts(const QWidget& window)
{
    std::vector<ShownText> texts;
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisible() || !widget->isEnabled()) {
            continue;
        }
        const QRect whole = widget->rect();
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            if (!label->text().isEmpty()) {
                texts.push_back(
                    {label->text(), InkOf(*label), AreaIn(window, *label, label->contentsRect())});
            }
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            if (!button->text().isEmpty()) {
                texts.push_back({button->text(), InkOf(*button), AreaIn(window, *button, whole)});
            }
        } else if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
            const QRect title(0, 0, group->width(), group->fontMetrics().height());
            texts.push_back({group->title(), group->palette().color(QPalette::WindowText),
                             AreaIn(window, *group, title)});
        } else if (qobject_cast<const QLineEdit*>(widget) != nullptr ||
                   qobject_cast<const QAbstractSpinBox*>(widget) != nullptr ||
                   qobject_cast<const QComboBox*>(widget) != nullptr) {
            texts.push_back({widget->metaObject()->className(), InkOf(*widget),
                             AreaIn(window, *widget, whole.adjusted(3, 3, -3, -3))});
        } else if (const auto* view = qobject_cast<const QAbstractItemView*>(widget)) {
            if (qobject_cast<const QHeaderView*>(view) == nullptr) {
                AddCells(window, *view, texts);
            }
        }
    }
    return texts;
}

// The commonest colour of an area of a picture.
inline QColor Behind(const QImage& picture, const QRect& area)
{
    const qreal scale = picture.devicePixelRatio();
    const QRect pixels(QPoint(qRound(area.left() * scale), qRound(area.top() * scale)),
                       QSize(qRound(area.width() * scale), qRound(area.height() * scale)));
    std::map<QRgb, int> counts;
    const QRect inside = pixels & picture.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            ++counts[picture.pixel(x, y)];
        }
    }
    QRgb commonest = 0;
    int most = 0;
    for (const auto& [colour, count] : counts) {
        if (count > most) {
            commonest = colour;
            most = count;
        }
    }
    return QColor(commonest);
}

// Each shown text below 4.5:1 against what it is painted on, described; with the count of
// texts checked.
inline QStringList UnreadableTexts(QWidget& window, int* checked = nullptr)
{
    const QImage picture = window.grab().toImage();
    QStringList unreadable;
    const std::vector<ShownText> texts = ShownTexts(window);
    for (const ShownText& text : texts) {
        if (text.area.isEmpty()) {
            continue; // scrolled away or covered
        }
        const QColor behind = Behind(picture, text.area);
        const double ratio = Contrast(text.ink, behind);
        if (ratio < 4.5) {
            unreadable << QString("\"%1\" %2 on %3: %4:1")
                              .arg(text.what, text.ink.name(), behind.name())
                              .arg(ratio, 0, 'f', 2);
        }
    }
    if (checked != nullptr) {
        *checked = static_cast<int>(texts.size());
    }
    return unreadable;
}

} // namespace tovalin::testing
