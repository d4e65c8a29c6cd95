// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The files of a recorded drive: each is read whole and only when it is a regular file of
// exactly the expected size, and a set of them is saved all or none.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovalin {

// One recorded file: its bytes, or why there are none.
struct RecordedFileBytes {
    std::optional<std::vector<std::uint8_t>> bytes;
    std::string problem;
};

// Reads `file`, which must hold exactly `size` bytes; `expected` describes them for the
// problem text ("one 512-byte sector"). Opening never waits, so a FIFO in the file's place
// cannot hold the read; a missing, unreadable, irregular or wrongly sized file is a problem
// text naming the file.
RecordedFileBytes LoadExactFile(const std::filesystem::path& file, std::size_t size,
                                std::string_view expected);

// Reads `file`, which may hold up to `limit` bytes, with the same care as LoadExactFile.
RecordedFileBytes LoadSmallFile(const std::filesystem::path& file, std::size_t limit);

// A file to save: its name inside the folder and its bytes, or nothing when it was never
// read from the drive.
struct FileToSave {
    const char* name;
    std::optional<std::span<const std::uint8_t>> bytes;
};

// Writes the files into `folder` (created when missing; a symbolic link in its place is
// refused). They are written under new names and renamed into place only when all are written,
// and no symbolic link in the folder is ever followed: on failure the recording that was there
// stays whole. Temporaries that writes cut off by a crash left behind are removed. Returns an empty
// text on success, or what went wrong with the system's reason; a file that was never read is an
// error, not an empty file.
std::string SaveFilesTogether(const std::vector<FileToSave>& files,
                              const std::filesystem::path& folder);

} // namespace tovalin
