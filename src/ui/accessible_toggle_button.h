// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A button that stays pressed in while what it stands for is shown (a navigation item), as a
// screen reader meets it: a push button named by its text, checked while pressed in, that
// can be pressed. Qt would announce a checkable tool button as a check box, which invites
// unticking what cannot be unticked.

#include <QAccessibleWidget>

class QAbstractButton;

namespace tovalin {

class AccessibleToggleButton : public QAccessibleWidget {
public:
    explicit AccessibleToggleButton(QAbstractButton* button);

    QString text(QAccessible::Text kind) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString& action) override;

private:
    QAbstractButton* button() const;
};

} // namespace tovalin
