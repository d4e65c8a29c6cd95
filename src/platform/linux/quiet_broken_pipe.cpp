// SPDX-License-Identifier: GPL-3.0-or-later
#include "quiet_broken_pipe.h"

#include <cerrno>
#include <pthread.h>

namespace tovalin {

QuietBrokenPipe::QuietBrokenPipe()
{
    const int savedErrno = errno;
    sigemptyset(&m_pipe);
    sigaddset(&m_pipe, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    m_alreadyPending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &m_pipe, &m_before);
    errno = savedErrno;
}

QuietBrokenPipe::~QuietBrokenPipe()
{
    // The guarded write's own reason stays in errno, not what taking back its signal left.
    const int savedErrno = errno;
    if (!m_alreadyPending) {
        const timespec now{0, 0};
        while (sigtimedwait(&m_pipe, nullptr, &now) == -1 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &m_before, nullptr);
    errno = savedErrno;
}

} // namespace tovalin
