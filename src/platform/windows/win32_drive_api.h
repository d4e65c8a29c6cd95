// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The only calls to Windows that reach a drive: open a physical drive, send it a device-control
// request, seek and read on it, close it. Everything above (which requests, their records, what
// the answers mean) is plain logic over these, so the tests run it on recorded answers.

#include <cstdint>
#include <memory>
#include <span>

namespace tovalin {

// How one call went: the bytes it returned, or the GetLastError() code it failed with.
struct Win32Result {
    bool ok = false;
    std::uint32_t bytesReturned = 0;
    std::uint32_t error = 0;

    static Win32Result success(std::uint32_t bytes) { return {true, bytes, 0}; }
    static Win32Result failure(std::uint32_t error) { return {false, 0, error}; }
};

// An open physical drive; the handle is closed when this goes.
class Win32Device {
public:
    virtual ~Win32Device() = default;

    // DeviceIoControl with a buffered request: `input` goes out, `output` is filled.
    virtual Win32Result control(std::uint32_t code, std::span<const std::uint8_t> input,
                                std::span<std::uint8_t> output) = 0;
    // SetFilePointerEx from the start of the drive.
    virtual Win32Result seek(std::int64_t offset) = 0;
    // ReadFile at the current position.
    virtual Win32Result read(std::span<std::uint8_t> buffer) = 0;
};

class Win32DriveApi {
public:
    virtual ~Win32DriveApi() = default;

    // CreateFileW of "\\.\PhysicalDriveN" for reading and writing (the S.M.A.R.T. requests need
    // both), shared for both with every other user. Null with `error` set when it fails.
    virtual std::unique_ptr<Win32Device> openPhysicalDrive(int driveNumber,
                                                           std::uint32_t& error) = 0;
};

} // namespace tovalin
