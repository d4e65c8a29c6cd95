// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop_alerts.h"

#include <QGuiApplication>
#include <QScreen>

namespace tovalin {

// Shows alerts as a stack of pop-ups without repeating one that is still open. DesktopMessage adds
// to m_alerts and has arrange place the stack; a pop-up's closed signal takes it off the list and
// arranges the rest again. The list holds QPointers because the pop-ups delete themselves after
// closing.
DesktopAlerts::DesktopAlerts(QObject* parent) : QObject(parent) {}

DesktopAlerts::~DesktopAlerts()
{
    for (const auto& alert : m_alerts) {
        delete alert.data(); // pop-ups go with the program
    }
}

void DesktopAlerts::DesktopMessage(const std::string& message, const std::string& header)
{
    const QString headerText = QString::fromLatin1(header);
    const QString messageText = QString::fromLatin1(message);
    for (DesktopAlert* open : openAlerts()) {
        if (open->header() == headerText && open->message() == messageText) {
            return; // the same alert is still on screen
        }
    }
    auto* alert = new DesktopAlert(headerText, messageText, m_displayTimeMs);
    connect(alert, &DesktopAlert::closed, this, [this, alert] {
        // The signal comes from closeEvent, while the pop-up still exists and its QPointer is not
        // yet null, so it is also matched by address.
        std::erase_if(m_alerts, [alert](const auto& a) { return a.isNull() || a.data() == alert; });
        arrange();
    });
    m_alerts.emplace_back(alert);
    arrange();
    alert->show();
}

std::vector<DesktopAlert*> DesktopAlerts::openAlerts() const
{
    std::vector<DesktopAlert*> open;
    for (const auto& alert : m_alerts) {
        if (!alert.isNull()) {
            open.push_back(alert.data());
        }
    }
    return open;
}

void DesktopAlerts::arrange()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->availableGeometry();
    int bottom = area.bottom() - kGap;
    for (DesktopAlert* alert : openAlerts()) {
        const QSize size = alert->sizeHint().expandedTo(alert->size());
        // QRect's right and bottom are the last pixels inside, hence the + 1: in a 1920 x 1040
        // area at 0,0 a 320 x 60 pop-up goes to 1592,972.
        alert->move(area.right() - kGap - size.width() + 1, bottom - size.height() + 1);
        bottom -= size.height() + kGap;
    }
}

} // namespace tovalin
