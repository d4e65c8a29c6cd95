// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Column widths of the design, made to fit the font and screen the window runs with: every
// column at least as wide as the design says, scaled, and as wide as its header and the texts
// it has to show whole.

#include <QStringList>
#include <vector>

class QTreeView;

namespace tovalin {

// The width a cell needs for the widest of `texts` in the view's font, bold or not.
int TextColumnWidth(const QTreeView& view, const QStringList& texts, bool bold);

// The width the widest cell of `column` needs, as the view draws it now.
int WidestCell(const QTreeView& view, int column);

// The width a column is fitted to: the largest of its design width (scaled), its header and
// `needed` (0 where nothing is known).
int FittedColumnWidth(const QTreeView& view, int column, int designWidth, int needed);

// Sets each shown column to its fitted width; returns the width the view needs to show every
// shown column whole.
int FitColumns(QTreeView& view, const std::vector<int>& designWidths,
               const std::vector<int>& needed);

} // namespace tovalin
