// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording_files.h"

#include "recorded_file_access.h"

namespace tovalin {

// Applies the size rules on top of the platform's ReadRecordedFile and does the checks shared by
// every save. Both loaders ask for one byte beyond what they accept, so an oversized file is
// noticed without being read whole. Read problems pass through unchanged.
RecordedFileBytes LoadExactFile(const std::filesystem::path& file, std::size_t size,
                                std::string_view expected)
{
    // One byte more than expected is enough to tell a long file.
    RecordedFileBytes loaded = ReadRecordedFile(file, size + 1);
    if (!loaded.bytes) {
        return loaded;
    }
    const std::size_t count = loaded.bytes->size();
    if (count != size) {
        // For 512 expected bytes, a count of 513 only proves "more than 512", while a short file's
        // count is exact.
        const std::string held =
            count > size ? "more than " + std::to_string(size) : std::to_string(count);
        return {std::nullopt, file.filename().string() + " holds " + held + " bytes, not " +
                                  std::string(expected)};
    }
    return loaded;
}

// Callers dereference each file's bytes after this returns empty, so the check for unread files
// must come before any write.
std::string FolderReadyFor(const std::vector<FileToSave>& files,
                           const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        return "cannot create " + folder.string() + ": " + error.message();
    }
    for (const FileToSave& file : files) {
        if (!file.bytes) {
            return std::string(file.name) + " was not read from the drive";
        }
    }
    return {};
}

RecordedFileBytes LoadSmallFile(const std::filesystem::path& file, std::size_t limit)
{
    RecordedFileBytes loaded = ReadRecordedFile(file, limit + 1);
    if (loaded.bytes && loaded.bytes->size() > limit) {
        return {std::nullopt,
                file.filename().string() + " holds more than " + std::to_string(limit) + " bytes"};
    }
    return loaded;
}

} // namespace tovalin
