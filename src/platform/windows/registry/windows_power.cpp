// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows_power.h"

namespace tovalin {

namespace {

// The process token, closed through the same calls that opened it.
class TokenHandle {
public:
    TokenHandle(ShutdownCalls& calls, HANDLE token) : m_calls(calls), m_token(token) {}
    TokenHandle(const TokenHandle&) = delete;
    TokenHandle& operator=(const TokenHandle&) = delete;
    ~TokenHandle() { m_calls.closeHandle(m_token); }
    HANDLE get() const { return m_token; }

private:
    ShutdownCalls& m_calls;
    HANDLE m_token;
};

} // namespace

SystemPower::Permission WindowsPower::mayShutDown(bool)
{
    return enableShutdownPrivilege() ? Permission::Yes : Permission::No;
}

bool WindowsPower::requestShutdown(bool force, bool reboot)
{
    // Enabling is done again here: a request must not depend on a question asked before it,
    // and a privilege already enabled stays so.
    enableShutdownPrivilege();
    return m_calls.initiateShutdown(0, shutdownFlags(force, reboot), kReason) == ERROR_SUCCESS;
}

DWORD WindowsPower::shutdownFlags(bool force, bool reboot)
{
    DWORD flags = reboot ? SHUTDOWN_RESTART : SHUTDOWN_POWEROFF;
    if (force) {
        flags |= SHUTDOWN_FORCE_OTHERS | SHUTDOWN_FORCE_SELF;
    }
    return flags;
}

bool WindowsPower::enableShutdownPrivilege()
{
    HANDLE raw = nullptr;
    if (m_calls.openProcessToken(kTokenAccess, raw) != ERROR_SUCCESS) {
        return false;
    }
    const TokenHandle token(m_calls, raw);
    LUID privilege{};
    if (m_calls.lookupPrivilegeValue(kShutdownPrivilege, privilege) != ERROR_SUCCESS) {
        return false;
    }
    TOKEN_PRIVILEGES state{};
    state.PrivilegeCount = 1;
    state.Privileges[0].Luid = privilege;
    state.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    return m_calls.adjustTokenPrivileges(token.get(), state) == ERROR_SUCCESS;
}

} // namespace tovalin
