// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Shutdown and restart on Windows: the process first enables the shutdown privilege
// (SeShutdownPrivilege) on its own token, then asks InitiateShutdownW for an immediate
// power-off or restart of the local computer.

#include "monitor/system_power.h"
#include "shutdown_calls.h"

namespace tovalin {

class WindowsPower final : public SystemPower {
public:
    // Enough to enable a privilege.
    static constexpr DWORD kTokenAccess = TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY;
    static constexpr const wchar_t* kShutdownPrivilege = L"SeShutdownPrivilege";
    // Recorded in the system's shutdown log: a disk's hardware, not planned.
    static constexpr DWORD kReason = SHTDN_REASON_MAJOR_HARDWARE | SHTDN_REASON_MINOR_DISK;

    explicit WindowsPower(ShutdownCalls& calls) : m_calls(calls) {}

    // Yes when the shutdown privilege is now enabled; No when the user does not hold it or a
    // step of enabling it failed (the request is still made, and the system refuses it).
    Permission mayShutDown(bool reboot) override;
    // A forced request closes applications without letting them object (SHUTDOWN_FORCE_OTHERS
    // and SHUTDOWN_FORCE_SELF); a restart is SHUTDOWN_RESTART, a shutdown SHUTDOWN_POWEROFF.
    // No grace period. True when the system accepted it.
    bool requestShutdown(bool force, bool reboot) override;

    // The InitiateShutdownW flags of a request.
    static DWORD shutdownFlags(bool force, bool reboot);

private:
    bool enableShutdownPrivilege();

    ShutdownCalls& m_calls;
};

} // namespace tovalin
