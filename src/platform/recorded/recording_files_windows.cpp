// SPDX-License-Identifier: GPL-3.0-or-later
// Recorded drive files on Windows: read through a handle that must be a disk file, saved under
// a temporary name beside each file and moved into place only when every file was written.

#include "platform/windows/system_message.h"
#include "platform/windows/unique_handle.h"
#include "recorded_file_access.h"

#include <windows.h>

namespace tovalin {

namespace {

// The name a file is written under before it takes its own. It is always the same, so a write
// cut off by a crash leaves one file at most, which the next save of the recording overwrites.
std::filesystem::path TemporaryOf(const std::filesystem::path& file)
{
    return file.parent_path() / (file.filename().wstring() + L".partial");
}

// Writes `bytes` to `file` and makes them durable; an empty text, or why it failed.
std::string WriteDurably(const std::filesystem::path& file, std::span<const std::uint8_t> bytes)
{
    const UniqueHandle out(::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out.valid()) {
        return file.filename().string() + " cannot be written: " + SystemMessage(::GetLastError());
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
        DWORD written = 0;
        if (!::WriteFile(out.get(), bytes.data() + done, chunk, &written, nullptr)) {
            return file.filename().string() +
                   " cannot be written: " + SystemMessage(::GetLastError());
        }
        done += written;
    }
    if (!::FlushFileBuffers(out.get())) {
        return file.filename().string() + " cannot be written: " + SystemMessage(::GetLastError());
    }
    return {};
}

} // namespace

RecordedFileBytes ReadRecordedFile(const std::filesystem::path& file, std::size_t limit)
{
    const std::string name = file.filename().string();
    const DWORD attributes = ::GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        return {std::nullopt, error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                                  ? name + " is missing"
                                  : name + " cannot be read: " + SystemMessage(error)};
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return {std::nullopt, name + " is not a regular file"};
    }
    const UniqueHandle in(::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!in.valid()) {
        return {std::nullopt, name + " cannot be read: " + SystemMessage(::GetLastError())};
    }
    // A pipe or a device in a file's place is no recording.
    if (::GetFileType(in.get()) != FILE_TYPE_DISK) {
        return {std::nullopt, name + " is not a regular file"};
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[4096];
    while (bytes.size() < limit) {
        const DWORD wanted = static_cast<DWORD>(std::min(sizeof chunk, limit - bytes.size()));
        DWORD got = 0;
        if (!::ReadFile(in.get(), chunk, wanted, &got, nullptr)) {
            return {std::nullopt, name + " cannot be read: " + SystemMessage(::GetLastError())};
        }
        if (got == 0) {
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return {std::move(bytes), {}};
}

std::string SaveFilesTogether(const std::vector<FileToSave>& files,
                              const std::filesystem::path& folder)
{
    std::error_code error;
    // A link in the folder's place would send the files wherever it points.
    if (std::filesystem::is_symlink(folder, error)) {
        return "cannot write into " + folder.string() + ": it is a symbolic link";
    }
    if (std::string problem = FolderReadyFor(files, folder); !problem.empty()) {
        return problem;
    }
    std::vector<std::filesystem::path> written;
    const auto removeWritten = [&] {
        for (const auto& temporary : written) {
            ::DeleteFileW(temporary.c_str());
        }
    };
    for (const FileToSave& file : files) {
        const std::filesystem::path temporary = TemporaryOf(folder / file.name);
        written.push_back(temporary);
        if (std::string problem = WriteDurably(temporary, *file.bytes); !problem.empty()) {
            removeWritten();
            return problem;
        }
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::filesystem::path target = folder / files[i].name;
        if (!::MoveFileExW(written[i].c_str(), target.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            const DWORD reason = ::GetLastError();
            removeWritten();
            return std::string(files[i].name) + " cannot be put in place: " + SystemMessage(reason);
        }
    }
    return {};
}

} // namespace tovalin
