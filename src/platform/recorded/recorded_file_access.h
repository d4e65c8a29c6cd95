// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The operating system's part of recording_files.h: each platform reads one file and saves a
// set of them in its own way; the size rules above them are the same everywhere.

#include "recording_files.h"

namespace tovalin {

// What `file` holds, read only as far as `limit` bytes, or why it cannot be read ("… is
// missing", "… is not a regular file", "… cannot be read: REASON").
RecordedFileBytes ReadRecordedFile(const std::filesystem::path& file, std::size_t limit);

} // namespace tovalin
