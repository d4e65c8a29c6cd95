// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What every page of the window shares: the group box that fills it, under its caption.

#include <QString>

class QGroupBox;
class QWidget;

namespace tovalin {

// A group box with `caption` filling `page`, with `topGap` design pixels left empty above it.
QGroupBox* AddPageGroup(QWidget* page, const QString& caption, int topGap = 0);

// The left indent of a page's contents: a few characters of the page's font.
int PageIndent(const QWidget* page);

// `designPixels` of the design, for this widget's font and screen.
int Scaled(const QWidget* widget, int designPixels);

} // namespace tovalin
