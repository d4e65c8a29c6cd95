// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The operating system's part of recording_files.h: each platform reads one file and saves a
// set of them in its own way; the size rules above them are the same everywhere.

#include "recording_files.h"

namespace tovalin {

// What `file` holds, read only as far as `limit` bytes, or why it cannot be read ("… is
// missing", "… is not a regular file", "… cannot be read: REASON").
RecordedFileBytes ReadRecordedFile(const std::filesystem::path& file, std::size_t limit);

// Before a save, on every system: the folder made where it is missing, and every file read
// from the drive. Why the save cannot go on, or empty when it can.
std::string FolderReadyFor(const std::vector<FileToSave>& files,
                           const std::filesystem::path& folder);

} // namespace tovalin
