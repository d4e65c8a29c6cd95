// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/file_replacement.h"
#include "platform/linux/regular_file.h"
#include "platform/linux/unique_fd.h"
#include "recorded_file_access.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

namespace tovalin {

// Reads and saves recorded files through Linux descriptors. A read turns each way of failing into
// a text that names the file. A save first checks the whole set, then opens the folder once and
// passes that descriptor to every replacement, writes all the files, and only then commits them
// one by one.
RecordedFileBytes ReadRecordedFile(const std::filesystem::path& file, std::size_t limit)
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
    // The limit may cut a long file short without an error; the callers in recording_files.cpp
    // judge the size from what was read.
    if (!ReadToEnd(in.fd.get(), text, limit)) {
        return {std::nullopt, name + " cannot be read: " + std::strerror(errno)};
    }
    return {std::vector<std::uint8_t>(text.begin(), text.end()), {}};
}

std::string SaveFilesTogether(const std::vector<FileToSave>& files,
                              const std::filesystem::path& folder)
{
    if (std::string problem = FolderReadyFor(files, folder); !problem.empty()) {
        return problem;
    }
    // The folder as it is, never a link put in its place: the files go where they were sent,
    // not wherever someone who can write beside the folder points them.
    const UniqueFd into(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!into.valid()) {
        // Kept before lstat, which may overwrite errno. The lstat only picks the message, since
        // the open error for a link need not say that it was one.
        const int reason = errno;
        struct stat info {};
        if (::lstat(folder.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
            return "cannot write into " + folder.string() + ": it is a symbolic link";
        }
        return "cannot write into " + folder.string() + ": " + std::strerror(reason);
    }
    // Holds every replacement from its write until its commit in the second loop, so no file is
    // committed before all are written.
    std::vector<std::unique_ptr<FileReplacement>> written;
    for (const FileToSave& file : files) {
        written.push_back(std::make_unique<FileReplacement>(into.get(), folder, file.name, 0644));
        // FolderReadyFor has already refused a set with missing bytes, so the dereference has a
        // value.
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
