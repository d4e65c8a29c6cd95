// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An open Windows handle, closed once by its owner. Kept as a plain pointer-sized value so that
// this header needs no <windows.h>.

#include <utility>

namespace tovalin {

class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(void* handle) : m_handle(handle) {}
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& other) noexcept : m_handle(std::exchange(other.m_handle, invalid()))
    {
    }
    UniqueHandle& operator=(UniqueHandle&& other) noexcept;
    ~UniqueHandle();

    // False for both of Windows' "no handle" values (null and INVALID_HANDLE_VALUE).
    bool valid() const { return m_handle != nullptr && m_handle != invalid(); }
    void* get() const { return m_handle; }

private:
    static void* invalid() { return reinterpret_cast<void*>(static_cast<long long>(-1)); }

    void* m_handle = invalid();
};

} // namespace tovalin
