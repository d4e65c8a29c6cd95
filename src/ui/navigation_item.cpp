#include "navigation_item.h"

#include "accessible_role.h"

namespace tovalin {

NavigationItem::NavigationItem(QWidget* parent) : QToolButton(parent)
{
    SetAccessibleRole(this, QAccessible::Button);
}

} // namespace tovalin
