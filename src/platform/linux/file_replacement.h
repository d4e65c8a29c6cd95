// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Replacing a file whole, so that whoever opens it finds the old file or the new one, never one
// cut short by a crash or a full disk. The new bytes go to NAME.XXXXXX beside NAME (made by this
// process alone, owner-only until written, never through a link), are made durable, and take
// NAME by a rename that is made durable too. A crash leaves at worst that temporary behind, and
// the next replacement of NAME removes it (platform/linux/stale_temporaries.h).

#include "unique_fd.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace tovalin {

// One file's replacement, in two steps so that several files can be written first and all put
// in place only when every one was written.
class FileReplacement {
public:
    // Begins replacing `name` inside the open folder `folder`, whose path `folderPath` names the
    // file in error texts. A folder at the name is refused. The new file takes the rights of the
    // regular file it replaces, or `newFileMode` when there is none.
    FileReplacement(int folder, const std::filesystem::path& folderPath, std::string name,
                    mode_t newFileMode);
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;
    // Removes the temporary unless it took the name.
    ~FileReplacement();

    // Writes all the bytes and makes them durable; false when that fails.
    bool write(std::span<const std::uint8_t> bytes);
    // Puts the written file in NAME's place and makes that durable; false when that fails.
    bool commit();

    // Why the last step failed, as an errno value and as a text naming the file.
    int error() const { return m_error; }
    std::string errorText() const;

private:
    int m_folder;
    std::filesystem::path m_path;
    std::string m_name;
    std::string m_temporary;
    UniqueFd m_fd;
    mode_t m_mode;
    int m_error = 0;
    bool m_placed = false;
};

// How replacing one file went: `error` 0, or the errno value and `text` naming the file.
struct FileReplaceResult {
    int error = 0;
    std::string text;

    bool ok() const { return error == 0; }
};

// Replaces `file` whole with `bytes` (see FileReplacement); the rights as kept or `newFileMode`.
FileReplaceResult ReplaceFile(const std::filesystem::path& file, std::string_view bytes,
                              mode_t newFileMode);

} // namespace tovalin
