#include "fd_io.h"

#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <unistd.h>

namespace tovalin {

namespace {

// Holds SIGPIPE back on this thread while it writes, and takes away one the write raised: a
// reader that went away is a failed write here, not the end of the process.
class QuietBrokenPipe {
public:
    QuietBrokenPipe()
    {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        m_alreadyPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_before);
    }
    ~QuietBrokenPipe()
    {
        if (!m_alreadyPending) {
            const timespec now{0, 0};
            while (sigtimedwait(&m_pipe, nullptr, &now) == -1 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &m_before, nullptr);
    }
    QuietBrokenPipe(const QuietBrokenPipe&) = delete;
    QuietBrokenPipe& operator=(const QuietBrokenPipe&) = delete;

private:
    sigset_t m_pipe;
    sigset_t m_before;
    bool m_alreadyPending = false;
};

} // namespace

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size)
{
    int failure = 0;
    {
        const int savedErrno = errno;
        const QuietBrokenPipe quiet;
        errno = savedErrno;
        while (size > 0 && failure == 0) {
            const ssize_t n = ::write(fd, data, size);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                failure = n < 0 ? errno : EIO;
                break;
            }
            data += n;
            size -= static_cast<std::size_t>(n);
        }
    }
    // The write's own reason, not what taking back a broken pipe's signal left in errno.
    if (failure != 0) {
        errno = failure;
    }
    return failure == 0;
}

std::size_t ReadUntilFull(int fd, std::uint8_t* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

} // namespace tovalin
