#pragma once

// Holds SIGPIPE back on this thread while it lives, and takes away one raised meanwhile: a
// write to a reader that went away is a failed write (EPIPE) inside its scope, not the end of
// the process. For a process that must not set the signal aside for good, as tovalin-helper
// does, because it is a library's host (the window, the command-line tool).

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
