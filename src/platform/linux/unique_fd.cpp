// SPDX-License-Identifier: GPL-3.0-or-later
#include "unique_fd.h"

#include <unistd.h>

namespace tovalin {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept
{
    // Without this test, moving an object onto itself would close the descriptor it is meant to
    // keep.
    if (this != &other) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

UniqueFd::~UniqueFd()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

} // namespace tovalin
