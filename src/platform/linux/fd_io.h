// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Whole reads and writes on a file descriptor, through interruptions and short transfers.

#include <cstddef>
#include <cstdint>

namespace tovalin {

// Writes all `size` bytes; false, with errno saying why, when the descriptor stops taking
// them. A pipe whose reader has gone raises SIGPIPE unless the process ignores it or the
// caller holds it back (QuietBrokenPipe).
bool WriteAll(int fd, const std::uint8_t* data, std::size_t size);

// Reads until `size` bytes have come or the input ends: the count read.
std::size_t ReadUntilFull(int fd, std::uint8_t* data, std::size_t size);

} // namespace tovalin
