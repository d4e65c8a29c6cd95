// SPDX-License-Identifier: GPL-3.0-or-later
#include "page_frame.h"

#include <QGroupBox>
#include <QVBoxLayout>
#include <algorithm>

namespace tovalin {

namespace {

constexpr double kDesignLineHeight = 13.0;

// How much larger than the design this widget's text is: the design's font is 13 pixels from
// line to line at 96 dpi. Never below the screen's own scale factor.
double DesignScale(const QWidget* widget)
{
    return std::max(widget->logicalDpiX() / 96.0,
                    widget->fontMetrics().height() / kDesignLineHeight);
}

} // namespace

int Scaled(const QWidget* widget, int designPixels)
{
    return qRound(designPixels * DesignScale(widget));
}

QGroupBox* AddPageGroup(QWidget* page, const QString& caption, int topGap)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    if (topGap > 0) {
        layout->addSpacing(Scaled(page, topGap));
    }
    auto* group = new QGroupBox(caption, page);
    layout->addWidget(group, 1);
    return group;
}

int PageIndent(const QWidget* page)
{
    return page->fontMetrics().averageCharWidth() * 6;
}

} // namespace tovalin
