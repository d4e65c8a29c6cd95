// SPDX-License-Identifier: GPL-3.0-or-later
#include "shutdown_calls.h"

namespace tovalin {

DWORD Win32ShutdownCalls::openProcessToken(DWORD access, HANDLE& token)
{
    return ::OpenProcessToken(::GetCurrentProcess(), access, &token) ? ERROR_SUCCESS
                                                                     : ::GetLastError();
}

DWORD Win32ShutdownCalls::lookupPrivilegeValue(const wchar_t* name, LUID& luid)
{
    return ::LookupPrivilegeValueW(nullptr, name, &luid) ? ERROR_SUCCESS : ::GetLastError();
}

DWORD Win32ShutdownCalls::adjustTokenPrivileges(HANDLE token, const TOKEN_PRIVILEGES& newState)
{
    TOKEN_PRIVILEGES state = newState; // the call takes a pointer it does not write through
    if (!::AdjustTokenPrivileges(token, FALSE, &state, 0, nullptr, nullptr)) {
        return ::GetLastError();
    }
    // Success says only that the call ran: the last error tells whether the privilege was
    // the user's to enable (ERROR_SUCCESS) or not (ERROR_NOT_ALL_ASSIGNED).
    return ::GetLastError();
}

void Win32ShutdownCalls::closeHandle(HANDLE handle)
{
    ::CloseHandle(handle);
}

DWORD Win32ShutdownCalls::initiateShutdown(DWORD gracePeriod, DWORD flags, DWORD reason)
{
    return ::InitiateShutdownW(nullptr, nullptr, gracePeriod, flags, reason);
}

} // namespace tovalin
