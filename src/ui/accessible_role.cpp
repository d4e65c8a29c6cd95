// SPDX-License-Identifier: GPL-3.0-or-later
#include "accessible_role.h"

#include "accessible_toggle_button.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace tovalin {

namespace {

// Stores a widget's role as a dynamic property, which a factory reads back when Qt asks for the
// widget's accessible interface. SetAccessibleRole puts the factory in place and writes the
// property; RoleFactory then picks the interface.
constexpr const char* kRoleProperty = "tovalinAccessibleRole";

// Asked first, before Qt's own widget interfaces: only widgets given a role answer.
QAccessibleInterface* RoleFactory(const QString& /*className*/, QObject* object)
{
    if (object == nullptr || !object->isWidgetType()) {
        return nullptr;
    }
    const QVariant role = object->property(kRoleProperty);
    // A null answer lets Qt go on to its other factories.
    if (!role.isValid()) {
        return nullptr;
    }
    // The stored number is not used for a button: AccessibleToggleButton sets its role itself.
    if (auto* button = qobject_cast<QAbstractButton*>(object)) {
        return new AccessibleToggleButton(button);
    }
    return new QAccessibleWidget(static_cast<QWidget*>(object),
                                 static_cast<QAccessible::Role>(role.toInt()));
}

} // namespace

void SetAccessibleRole(QWidget* widget, QAccessible::Role role)
{
    // The static's initialiser runs once, however many widgets are given roles.
    static const bool installed = [] {
        QAccessible::installFactory(RoleFactory);
        return true;
    }();
    (void)installed;
    widget->setProperty(kRoleProperty, static_cast<int>(role));
}

} // namespace tovalin
