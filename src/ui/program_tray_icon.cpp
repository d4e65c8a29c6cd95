// SPDX-License-Identifier: GPL-3.0-or-later
#include "program_tray_icon.h"

#include "notify/program_picture.h"

namespace tovalin {

// Builds the menu and the icon, then only passes the user's choices on as signals. It never shows
// the icon itself; that is done through icon().
ProgramTrayIcon::ProgramTrayIcon(QObject* parent) : QObject(parent)
{
    m_show = pm1.addAction("&Show window");
    pm1.addAction("&Help"); // no help yet: the item is there, it does nothing
    pm1.addSeparator();
    m_exit = pm1.addAction("E&xit");
    connect(m_show, &QAction::triggered, this, &ProgramTrayIcon::showWindowRequested);
    connect(m_exit, &QAction::triggered, this, &ProgramTrayIcon::exitRequested);

    QIcon picture;
    // With a pixmap for each size, QIcon can pick a close match instead of scaling one picture for
    // every tray.
    for (const int size : {16, 22, 24, 32, 48, 64}) {
        picture.addPixmap(ProgramPicture(size));
    }
    m_icon.setIcon(picture);
    m_icon.setToolTip("Tovalin");
    m_icon.setContextMenu(&pm1);
    connect(&m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Other activation reasons, such as a single click, are ignored here.
                if (reason == QSystemTrayIcon::DoubleClick) {
                    emit showWindowRequested();
                }
            });
}

} // namespace tovalin
