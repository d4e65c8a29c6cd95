// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The role a screen reader announces for a widget of our own (the navigation bar, its groups,
// the strip chart), which Qt would otherwise announce as a nameless "client" area.

#include <QAccessible>

class QWidget;

namespace tovalin {

// From now on `widget` is announced with `role`, its accessibleName and accessibleDescription.
// Called before anything asks for the widget's accessible interface, which Qt keeps. A button
// given QAccessible::Button is a push button that says whether it is pressed in.
void SetAccessibleRole(QWidget* widget, QAccessible::Role role);

} // namespace tovalin
