// SPDX-License-Identifier: GPL-3.0-or-later
#include "system_drive_api.h"

#include "unique_handle.h"

#include <limits>
#include <windows.h>

namespace tovalin {

namespace {

// Carries the drive seam's calls to Win32 on one open handle. openPhysicalDrive opens the drive,
// and only a valid handle is moved into a SystemDevice, which keeps it until its own destruction.
// Each device call blocks until Windows answers and turns a FALSE return into a failure with the
// GetLastError() code. The file position belongs to the handle, so a seek decides where the next
// read starts.
class SystemDevice final : public Win32Device {
public:
    explicit SystemDevice(UniqueHandle handle) : m_handle(std::move(handle)) {}

    Win32Result control(std::uint32_t code, std::span<const std::uint8_t> input,
                        std::span<std::uint8_t> output) override
    {
        DWORD returned = 0;
        // A buffered request only reads its input, whatever the prototype says.
        void* in = const_cast<std::uint8_t*>(input.data());
        // An empty span goes as a null pointer with length 0, for requests that have no such
        // buffer. As no OVERLAPPED is passed, `returned` must be a real pointer.
        if (!::DeviceIoControl(m_handle.get(), code, input.empty() ? nullptr : in,
                               static_cast<DWORD>(input.size()),
                               output.empty() ? nullptr : output.data(),
                               static_cast<DWORD>(output.size()), &returned, nullptr)) {
            return Win32Result::failure(::GetLastError());
        }
        return Win32Result::success(returned);
    }

    Win32Result seek(std::int64_t offset) override
    {
        LARGE_INTEGER to;
        to.QuadPart = offset;
        if (!::SetFilePointerEx(m_handle.get(), to, nullptr, FILE_BEGIN)) {
            return Win32Result::failure(::GetLastError());
        }
        return Win32Result::success(0);
    }

    Win32Result read(std::span<std::uint8_t> buffer) override
    {
        DWORD got = 0;
        // A successful read may still deliver fewer bytes than asked, even 0, so the count goes
        // back for the caller to check.
        if (!::ReadFile(m_handle.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got,
                        nullptr)) {
            return Win32Result::failure(::GetLastError());
        }
        return Win32Result::success(got);
    }

private:
    UniqueHandle m_handle;
};

} // namespace

std::wstring PhysicalDrivePath(int driveNumber)
{
    return L"\\\\.\\PhysicalDrive" + std::to_wstring(driveNumber);
}

std::unique_ptr<Win32Device> SystemDriveApi::openPhysicalDrive(int driveNumber,
                                                               std::uint32_t& error)
{
    UniqueHandle handle(
        ::CreateFileW(PhysicalDrivePath(driveNumber).c_str(), GENERIC_READ | GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!handle.valid()) {
        // Copied out now, since later Win32 calls on this thread can overwrite it.
        error = ::GetLastError();
        return nullptr;
    }
    error = 0;
    return std::make_unique<SystemDevice>(std::move(handle));
}

} // namespace tovalin
