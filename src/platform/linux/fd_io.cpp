// SPDX-License-Identifier: GPL-3.0-or-later
#include "fd_io.h"

#include <cerrno>
#include <unistd.h>

namespace tovalin {

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        // Nothing was transferred when a signal interrupts the call, so the same bytes are offered
        // again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                // A write returning 0 sets no errno; FileReplacement::write stores errno as its
                // error, so a leftover 0 would pass for success.
                errno = EIO;
            }
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::size_t ReadUntilFull(int fd, std::uint8_t* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // End of input and a read error both stop here, so a short count does not tell which.
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

} // namespace tovalin
