// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reading a file that must be a regular file. Opening never waits, so a FIFO without a writer
// (or a link to one) put where a file is expected cannot hold the reader forever.

#include "unique_fd.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>

namespace tovalin {

// A file opened for reading, or why it was not.
struct RegularFile {
    enum class Refusal {
        None,       // open: `fd` reads it and `size` is its size
        System,     // it could not be opened or examined: `error` is the errno
        Folder,     // it is a folder
        NotRegular, // it is a FIFO, a device or a socket
    };

    UniqueFd fd;
    std::uintmax_t size = 0;
    Refusal refusal = Refusal::System;
    int error = 0;
};

// Opens `file` (a link is followed) without waiting, and keeps it open only when it is a
// regular file.
RegularFile OpenRegularFile(const std::filesystem::path& file);

// Appends what `fd` holds from its position to its end, at most `limit` bytes, to `text`,
// through interruptions and short reads. False, with errno saying why, when a read fails.
bool ReadToEnd(int fd, std::string& text,
               std::size_t limit = std::numeric_limits<std::size_t>::max());

} // namespace tovalin
