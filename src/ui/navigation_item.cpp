// SPDX-License-Identifier: GPL-3.0-or-later
#include "navigation_item.h"

#include "accessible_role.h"

namespace tovalin {

// Builds the bar's tool button and gives it the accessible Button role at once.
NavigationItem::NavigationItem(QWidget* parent) : QToolButton(parent)
{
    SetAccessibleRole(this, QAccessible::Button);
}

} // namespace tovalin
