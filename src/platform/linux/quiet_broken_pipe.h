// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Holds SIGPIPE back on this thread while it lives, and takes away one raised meanwhile: a
// write to a reader that went away is a failed write (EPIPE) inside its scope, not the end of
// the process. The window and the command-line tool write to the helper inside one, since
// SIGPIPE stays theirs otherwise; tovalin-helper ignores the signal for good instead.

#include <csignal>

namespace tovalin {

class QuietBrokenPipe {
public:
    QuietBrokenPipe();
    ~QuietBrokenPipe();
    QuietBrokenPipe(const QuietBrokenPipe&) = delete;
    QuietBrokenPipe& operator=(const QuietBrokenPipe&) = delete;

private:
    sigset_t m_pipe;
    sigset_t m_before;
    bool m_alreadyPending = false;
};

} // namespace tovalin
