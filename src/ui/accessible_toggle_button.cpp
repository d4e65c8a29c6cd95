// SPDX-License-Identifier: GPL-3.0-or-later
#include "accessible_toggle_button.h"

#include <QAbstractButton>

namespace tovalin {

// Presents a button to assistive tools with the push button role, whether or not it is checkable.
// Name, state and press action are read from or sent to the live button at each request, so
// nothing is cached here that could go stale.
AccessibleToggleButton::AccessibleToggleButton(QAbstractButton* button)
    : QAccessibleWidget(button, QAccessible::Button)
{
    addControllingSignal(QLatin1String("toggled(bool)"));
}

QAbstractButton* AccessibleToggleButton::button() const
{
    return static_cast<QAbstractButton*>(widget());
}

QString AccessibleToggleButton::text(QAccessible::Text kind) const
{
    const QString own = QAccessibleWidget::text(kind);
    // An accessible name set on the widget wins; the caption only fills an empty one.
    if (kind == QAccessible::Name && own.isEmpty()) {
        return button()->text();
    }
    return own;
}

QAccessible::State AccessibleToggleButton::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.checkable = button()->isCheckable();
    state.checked = button()->isChecked();
    state.pressed = button()->isDown();
    return state;
}

QStringList AccessibleToggleButton::actionNames() const
{
    return QStringList{pressAction()} + QAccessibleWidget::actionNames();
}

void AccessibleToggleButton::doAction(const QString& action)
{
    if (action == pressAction()) {
        // click() acts as a user's press does: it toggles a checkable button, emits its signals
        // and does nothing while disabled.
        button()->click();
    } else {
        QAccessibleWidget::doAction(action);
    }
}

} // namespace tovalin
