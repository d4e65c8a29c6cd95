// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording_files.h"

#include "platform/linux/file_replacement.h"
#include "platform/linux/regular_file.h"
#include "platform/linux/unique_fd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

namespace tovalin {

namespace {

// What `file` holds, read only as far as `limit` bytes, or why it cannot be read.
RecordedFileBytes ReadAtMost(const std::filesystem::path& file, std::size_t limit)
{
    const std::string name = file.filename().string();
    const RegularFile in = OpenRegularFile(file);
    if (in.refusal == RegularFile::Refusal::System) {
        return {std::nullopt, in.error == ENOENT
                                  ? name + " is missing"
                                  : name + " cannot be read: " + std::strerror(in.error)};
    }
    if (in.refusal != RegularFile::Refusal::None) {
        return {std::nullopt, name + " is not a regular file"};
    }
    std::string text;
    if (!ReadToEnd(in.fd.get(), text, limit)) {
        return {std::nullopt, name + " cannot be read: " + std::strerror(errno)};
    }
    return {std::vector<std::uint8_t>(text.begin(), text.end()), {}};
}

} // namespace

RecordedFileBytes LoadExactFile(const std::filesystem::path& file, std::size_t size,
                                std::string_view expected)
{
    // One byte more than expected is enough to tell a long file.
    RecordedFileBytes loaded = ReadAtMost(file, size + 1);
    if (!loaded.bytes) {
        return loaded;
    }
    const std::size_t count = loaded.bytes->size();
    if (count != size) {
        const std::string held =
            count > size ? "more than " + std::to_string(size) : std::to_string(count);
        return {std::nullopt, file.filename().string() + " holds " + held + " bytes, not " +
                                  std::string(expected)};
    }
    return loaded;
}

RecordedFileBytes LoadSmallFile(const std::filesystem::path& file, std::size_t limit)
{
    RecordedFileBytes loaded = ReadAtMost(file, limit + 1);
    if (loaded.bytes && loaded.bytes->size() > limit) {
        return {std::nullopt,
                file.filename().string() + " holds more than " + std::to_string(limit) + " bytes"};
    }
    return loaded;
}

std::string SaveFilesTogether(const std::vector<FileToSave>& files,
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
    // The folder as it is, never a link put in its place: the files go where they were sent,
    // not wherever someone who can write beside the folder points them.
    const UniqueFd into(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!into.valid()) {
        const int reason = errno;
        struct stat info {};
        if (::lstat(folder.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
            return "cannot write into " + folder.string() + ": it is a symbolic link";
        }
        return "cannot write into " + folder.string() + ": " + std::strerror(reason);
    }
    std::vector<std::unique_ptr<FileReplacement>> written;
    for (const FileToSave& file : files) {
        written.push_back(std::make_unique<FileReplacement>(into.get(), folder, file.name, 0644));
        if (!written.back()->write(*file.bytes)) {
            return written.back()->errorText();
        }
    }
    for (const auto& replacement : written) {
        if (!replacement->commit()) {
            return replacement->errorText();
        }
    }
    return {};
}

} // namespace tovalin
