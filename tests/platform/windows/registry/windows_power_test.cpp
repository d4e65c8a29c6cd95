// SPDX-License-Identifier: GPL-3.0-or-later
// Shutdown and restart: the Windows calls in their order with their arguments, through a
// stand-in that records them, and the privilege step through the real calls under Wine.

#include "platform/windows/registry/windows_power.h"

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tovalin {
namespace {

// Tests WindowsPower twice: against RecordedCalls, which logs each call as a line of text and
// returns the error set for it, and against the real Windows calls. The table test asks
// mayShutDown first and requestShutdown second on the same object and compares the log after each,
// so both the order and the arguments count. The last test changes this process's own token and
// reads it back through shutdownPrivilegeEnabled; it asks for no shutdown.
std::string hex(unsigned long long number)
{
    // Room enough: "0x", at most 16 digits for 64 bits and the null make 19 characters.
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", number);
    return text;
}

class RecordedCalls final : public ShutdownCalls {
public:
    DWORD openProcessToken(DWORD access, HANDLE& token) override
    {
        log.push_back("OpenProcessToken " + hex(access));
        // The token is handed over only on success, so a 0x7070 in a later line shows that the
        // opened token was passed on.
        if (tokenError == ERROR_SUCCESS) {
            token = kToken;
        }
        return tokenError;
    }
    DWORD lookupPrivilegeValue(const wchar_t* name, LUID& luid) override
    {
        // Narrows character by character, which is right only for ASCII names such as the
        // privilege's.
        log.push_back("LookupPrivilegeValue " + std::string(name, name + std::wcslen(name)));
        // A fixed number that has to turn up again in the AdjustTokenPrivileges line, which shows
        // that the looked-up value is the one used.
        luid.LowPart = 0x13;
        luid.HighPart = 0;
        return lookupError;
    }
    DWORD adjustTokenPrivileges(HANDLE token, const TOKEN_PRIVILEGES& state) override
    {
        log.push_back("AdjustTokenPrivileges " + hex(reinterpret_cast<std::uintptr_t>(token)) +
                      " count " + std::to_string(state.PrivilegeCount) + " luid " +
                      hex(state.Privileges[0].Luid.LowPart) + " attributes " +
                      hex(state.Privileges[0].Attributes));
        // Windows can report success here and leave ERROR_NOT_ALL_ASSIGNED as the last error; in
        // this interface that code is simply the result.
        return adjustError;
    }
    void closeHandle(HANDLE handle) override
    {
        log.push_back("CloseHandle " + hex(reinterpret_cast<std::uintptr_t>(handle)));
    }
    DWORD initiateShutdown(DWORD gracePeriod, DWORD flags, DWORD reason) override
    {
        log.push_back("InitiateShutdown grace " + std::to_string(gracePeriod) + " flags " +
                      hex(flags) + " reason " + hex(reason));
        return shutdownError;
    }

    // Only compared and printed, never given to Windows.
    static inline const HANDLE kToken = reinterpret_cast<HANDLE>(0x7070);
    DWORD tokenError = ERROR_SUCCESS;
    DWORD lookupError = ERROR_SUCCESS;
    DWORD adjustError = ERROR_SUCCESS;
    DWORD shutdownError = ERROR_SUCCESS;
    std::vector<std::string> log;
};

// 0x28 is TOKEN_ADJUST_PRIVILEGES (0x20) with TOKEN_QUERY (0x8).
const std::string kOpen = "OpenProcessToken 0x28";
const std::string kLookup = "LookupPrivilegeValue SeShutdownPrivilege";
// Attribute 0x2 is SE_PRIVILEGE_ENABLED.
const std::string kAdjust = "AdjustTokenPrivileges 0x7070 count 1 luid 0x13 attributes 0x2";
const std::string kClose = "CloseHandle 0x7070";
// Power off (0x8) or restart (0x4); forced: every session (0x1) and this one (0x2). The reason
// is a disk's hardware (0x10000 | 0x7).
const std::string kForcedPowerOff = "InitiateShutdown grace 0 flags 0xb reason 0x10007";
const std::string kRestart = "InitiateShutdown grace 0 flags 0x4 reason 0x10007";

struct Request {
    const char* what;
    bool force;
    bool reboot;
    // What each call returns, in calling order; 0 is ERROR_SUCCESS.
    DWORD tokenError, lookupError, adjustError, shutdownError;
    // Yes in the rows where the first three calls succeed. The shutdown's own error plays no part,
    // as the question comes before it.
    SystemPower::Permission permission;
    // The shutdown call must be the last entry, because the test takes all the others as the
    // enabling steps.
    std::vector<std::string> calls; // of the request, after the question
    bool accepted;
};

TEST(WindowsPower, EnablesThePrivilegeThenAsksForTheShutdownOfTheRequest)
{
    using enum SystemPower::Permission;
    const Request requests[] = {
        {"shut down, closing applications",
         true,
         false,
         0,
         0,
         0,
         0,
         Yes,
         {kOpen, kLookup, kAdjust, kClose, kForcedPowerOff},
         true},
        {"restart, letting applications object",
         false,
         true,
         0,
         0,
         0,
         0,
         Yes,
         {kOpen, kLookup, kAdjust, kClose, kRestart},
         true},
        {"a user without the privilege: asked anyway, refused",
         true,
         false,
         0,
         0,
         ERROR_NOT_ALL_ASSIGNED,
         ERROR_ACCESS_DENIED,
         No,
         {kOpen, kLookup, kAdjust, kClose, kForcedPowerOff},
         false},
        {"no token: asked anyway",
         false,
         true,
         ERROR_ACCESS_DENIED,
         0,
         0,
         0,
         No,
         {kOpen, kRestart},
         true},
        {"no such privilege: asked anyway",
         false,
         true,
         0,
         ERROR_NO_SUCH_PRIVILEGE,
         0,
         0,
         No,
         {kOpen, kLookup, kClose, kRestart},
         true},
        {"a shutdown already under way",
         true,
         false,
         0,
         0,
         0,
         ERROR_SHUTDOWN_IN_PROGRESS,
         Yes,
         {kOpen, kLookup, kAdjust, kClose, kForcedPowerOff},
         false},
    };
    for (const Request& request : requests) {
        SCOPED_TRACE(request.what);
        RecordedCalls calls;
        calls.tokenError = request.tokenError;
        calls.lookupError = request.lookupError;
        calls.adjustError = request.adjustError;
        calls.shutdownError = request.shutdownError;
        WindowsPower power(calls);
        EXPECT_EQ(power.mayShutDown(request.reboot), request.permission);
        // Drops the shutdown call: for the row without a token, {kOpen, kRestart} leaves {kOpen}.
        // The list may not be empty, or end() - 1 would be invalid.
        const std::vector<std::string> enabling(request.calls.begin(), request.calls.end() - 1);
        EXPECT_EQ(calls.log, enabling) << "the question only enables the privilege";
        // Cleared because requestShutdown goes through the enabling steps again, and the full list
        // is compared next.
        calls.log.clear();
        EXPECT_EQ(power.requestShutdown(request.force, request.reboot), request.accepted);
        EXPECT_EQ(calls.log, request.calls);
    }
}

// Whether this process's token has the shutdown privilege enabled.
bool shutdownPrivilegeEnabled()
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return false;
    }
    LUID shutdown{};
    ::LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &shutdown);
    // The privilege list has a variable length, so it is read into raw bytes, aligned for the
    // struct they are then viewed as. If it did not fit, the query would fail and the answer would
    // be false.
    alignas(TOKEN_PRIVILEGES) BYTE buffer[4096];
    DWORD size = 0;
    bool enabled = false;
    if (::GetTokenInformation(token, TokenPrivileges, buffer, sizeof buffer, &size)) {
        const auto* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer);
        for (DWORD i = 0; i < privileges->PrivilegeCount; ++i) {
            const LUID_AND_ATTRIBUTES& p = privileges->Privileges[i];
            if (p.Luid.LowPart == shutdown.LowPart && p.Luid.HighPart == shutdown.HighPart) {
                // A privilege can be listed in the token and still be switched off, so finding it
                // is not enough; one that is not listed leaves `enabled` false.
                enabled = (p.Attributes & SE_PRIVILEGE_ENABLED) != 0;
            }
        }
    }
    ::CloseHandle(token);
    return enabled;
}

TEST(WindowsPower, TheRealCallsEnableTheShutdownPrivilege)
{
    // Needs a process in which nothing has enabled the privilege yet. It stays enabled afterwards,
    // so a second run in the same process would stop here.
    ASSERT_FALSE(shutdownPrivilegeEnabled()) << "a process starts with it held, not enabled";
    Win32ShutdownCalls calls;
    WindowsPower power(calls);
    EXPECT_EQ(power.mayShutDown(false), SystemPower::Permission::Yes);
    EXPECT_TRUE(shutdownPrivilegeEnabled());
}

} // namespace
} // namespace tovalin
