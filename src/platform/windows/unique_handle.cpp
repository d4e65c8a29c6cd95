// SPDX-License-Identifier: GPL-3.0-or-later
#include "unique_handle.h"

#include <windows.h>

namespace tovalin {

// Hands a handle from owner to owner and closes it with the last; on assignment, the temporary
// `gone` closes the handle held before.
UniqueHandle& UniqueHandle::operator=(UniqueHandle&& other) noexcept
{
    if (this != &other) {
        UniqueHandle gone(std::move(*this));
        m_handle = std::exchange(other.m_handle, invalid());
    }
    return *this;
}

UniqueHandle::~UniqueHandle()
{
    if (valid()) {
        ::CloseHandle(m_handle);
    }
}

} // namespace tovalin
