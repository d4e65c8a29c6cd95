// SPDX-License-Identifier: GPL-3.0-or-later
#include "regular_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovalin {

RegularFile OpenRegularFile(const std::filesystem::path& file)
{
    RegularFile opened;
    // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer; a regular file's reads
    // do not heed it. O_NOCTTY: a terminal put in the file's place never becomes ours.
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat info {};
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0) {
        opened.error = errno;
        return opened;
    }
    if (S_ISDIR(info.st_mode)) {
        opened.refusal = RegularFile::Refusal::Folder;
    } else if (!S_ISREG(info.st_mode)) {
        opened.refusal = RegularFile::Refusal::NotRegular;
    } else {
        opened.refusal = RegularFile::Refusal::None;
        opened.size = static_cast<std::uintmax_t>(info.st_size);
        opened.fd = std::move(fd);
    }
    return opened;
}

bool ReadToEnd(int fd, std::string& text, std::size_t limit)
{
    char buffer[65536];
    std::size_t done = 0;
    while (done < limit) {
        const ssize_t count = ::read(fd, buffer, std::min(sizeof buffer, limit - done));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return count == 0;
        }
        text.append(buffer, static_cast<std::size_t>(count));
        done += static_cast<std::size_t>(count);
    }
    return true;
}

} // namespace tovalin
