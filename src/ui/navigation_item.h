// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An item of the navigation bar: a hot-tracked tool button. A class of its own so that
// screen readers meet it as the push button it is (see AccessibleToggleButton): Qt's own
// interfaces answer for QToolButton itself, before any of ours.

#include <QToolButton>

namespace tovalin {

class NavigationItem : public QToolButton {
    Q_OBJECT

public:
    explicit NavigationItem(QWidget* parent = nullptr);
};

} // namespace tovalin
