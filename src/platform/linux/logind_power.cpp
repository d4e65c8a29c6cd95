// SPDX-License-Identifier: GPL-3.0-or-later
#include "logind_power.h"

#include <QDBusInterface>
#include <QDBusReply>

namespace tovalin {

namespace {

// Asks systemd-logind over D-Bus whether the machine may be shut down or restarted, and requests
// either one. Both methods check the bus connection first and then make a blocking call with a
// timeout set, so the calling thread waits for the reply. They share only the connection, and
// neither needs the other to have run.
const char* const kService = "org.freedesktop.login1";
const char* const kPath = "/org/freedesktop/login1";
const char* const kManager = "org.freedesktop.login1.Manager";

} // namespace

SystemPower::Permission LogindPower::mayShutDown(bool reboot)
{
    if (!m_bus.isConnected()) {
        return Permission::Unknown;
    }
    QDBusInterface manager(kService, kPath, kManager, m_bus);
    manager.setTimeout(kCallTimeoutMs);
    const QDBusReply<QString> answer = manager.call(reboot ? "CanReboot" : "CanPowerOff");
    // An error, a timeout or a reply that is not a string counts as Unknown, as does a word not
    // matched below.
    if (!answer.isValid()) {
        return Permission::Unknown;
    }
    const QString value = answer.value();
    if (value == QLatin1String("yes")) {
        return Permission::Yes;
    }
    if (value == QLatin1String("challenge")) {
        return Permission::Challenge;
    }
    if (value == QLatin1String("no")) {
        return Permission::No;
    }
    if (value == QLatin1String("na")) {
        return Permission::NotApplicable;
    }
    return Permission::Unknown;
}

bool LogindPower::requestShutdown(bool force, bool reboot)
{
    if (!m_bus.isConnected()) {
        return false;
    }
    QDBusInterface manager(kService, kPath, kManager, m_bus);
    manager.setTimeout(kCallTimeoutMs);
    QDBusMessage reply;
    if (force) {
        // Not interactive: no authentication prompt holds the request up.
        reply = manager.call(reboot ? "Reboot" : "PowerOff", false);
    } else {
        // The flags travel as an unsigned 64-bit number, so the constant must stay a quint64; an
        // int would change the call's signature.
        reply = manager.call(reboot ? "RebootWithFlags" : "PowerOffWithFlags",
                             QVariant::fromValue(kRootCheckInhibitors));
    }
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace tovalin
