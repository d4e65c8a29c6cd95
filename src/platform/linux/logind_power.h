// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Shutdown and restart through systemd-logind on the system bus
// (org.freedesktop.login1.Manager). A shutdown that may close applications by force is
// PowerOff; a restart that lets applications object is RebootWithFlags with
// SD_LOGIND_ROOT_CHECK_INHIBITORS, so running applications' inhibitors hold even for root.
// No command is ever run.

#include "monitor/system_power.h"

#include <QDBusConnection>

namespace tovalin {

class LogindPower final : public SystemPower {
public:
    static constexpr quint64 kRootCheckInhibitors = 1; // SD_LOGIND_ROOT_CHECK_INHIBITORS
    static constexpr int kCallTimeoutMs = 5000;

    explicit LogindPower(QDBusConnection bus = QDBusConnection::systemBus()) : m_bus(bus) {}

    Permission mayShutDown(bool reboot) override;
    bool requestShutdown(bool force, bool reboot) override;

private:
    QDBusConnection m_bus;
};

} // namespace tovalin
