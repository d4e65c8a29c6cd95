// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// CoolTrayIcon1: the program's own icon in the notification area, with the menu pm1 that the
// drives' temperature icons share: "&Show window", "&Help", "E&xit".

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

namespace tovalin {

class ProgramTrayIcon : public QObject {
    Q_OBJECT

public:
    explicit ProgramTrayIcon(QObject* parent = nullptr);

    QMenu* menu() { return &pm1; }
    QSystemTrayIcon& icon() { return m_icon; }

    QAction* showWindowAction() const { return m_show; }
    QAction* exitAction() const { return m_exit; }

signals:
    void showWindowRequested(); // "&Show window" or a double-click
    void exitRequested();       // "E&xit"

private:
    QMenu pm1;
    QSystemTrayIcon m_icon;
    QAction* m_show;
    QAction* m_exit;
};

} // namespace tovalin
