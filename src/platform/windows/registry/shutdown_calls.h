// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Windows calls that shutting down takes, one for one, so that a test can stand in for
// them and see every argument without the computer going down. Each gives the system's error
// code: ERROR_SUCCESS when the call did what was asked.

#include <windows.h>

namespace tovalin {

class ShutdownCalls {
public:
    virtual ~ShutdownCalls() = default;
    // OpenProcessToken of this process.
    virtual DWORD openProcessToken(DWORD access, HANDLE& token) = 0;
    // LookupPrivilegeValueW on the local computer.
    virtual DWORD lookupPrivilegeValue(const wchar_t* name, LUID& luid) = 0;
    // AdjustTokenPrivileges without disabling the others and without the previous state.
    // It succeeds even when the token lacks a privilege: then the code is
    // ERROR_NOT_ALL_ASSIGNED, from GetLastError right after the call.
    virtual DWORD adjustTokenPrivileges(HANDLE token, const TOKEN_PRIVILEGES& newState) = 0;
    virtual void closeHandle(HANDLE handle) = 0;
    // InitiateShutdownW of the local computer, without a message.
    virtual DWORD initiateShutdown(DWORD gracePeriod, DWORD flags, DWORD reason) = 0;
};

// The calls themselves.
class Win32ShutdownCalls final : public ShutdownCalls {
public:
    DWORD openProcessToken(DWORD access, HANDLE& token) override;
    DWORD lookupPrivilegeValue(const wchar_t* name, LUID& luid) override;
    DWORD adjustTokenPrivileges(HANDLE token, const TOKEN_PRIVILEGES& newState) override;
    void closeHandle(HANDLE handle) override;
    DWORD initiateShutdown(DWORD gracePeriod, DWORD flags, DWORD reason) override;
};

} // namespace tovalin
