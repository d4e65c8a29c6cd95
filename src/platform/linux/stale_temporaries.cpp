// SPDX-License-Identifier: GPL-3.0-or-later
#include "stale_temporaries.h"

#include "unique_fd.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tovalin {

namespace {

constexpr std::size_t kSuffixLength = 6;

// Matches by length, prefix, dot and suffix: for a name of 6 characters an entry must have 6 + 1 +
// 6 = 13.
bool IsTemporaryOf(std::string_view entry, std::string_view name)
{
    // The length is compared first, which keeps the index of the dot within the entry.
    if (entry.size() != name.size() + 1 + kSuffixLength || !entry.starts_with(name) ||
        entry[name.size()] != '.') {
        return false;
    }
    const std::string_view suffix = entry.substr(name.size() + 1);
    // isalnum takes no negative value except EOF, hence the cast of a char that may be signed.
    return std::all_of(suffix.begin(), suffix.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// A directory stream over a descriptor of its own, closed when it goes.
class FolderEntries {
public:
    explicit FolderEntries(int folder)
    {
        // Opening "." anew gives the stream a read position of its own, and closedir then closes
        // this descriptor and not the caller's.
        const int own = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        m_stream = own >= 0 ? ::fdopendir(own) : nullptr;
        // fdopendir takes the descriptor over only when it succeeds.
        if (own >= 0 && m_stream == nullptr) {
            ::close(own);
        }
    }
    FolderEntries(const FolderEntries&) = delete;
    FolderEntries& operator=(const FolderEntries&) = delete;
    ~FolderEntries()
    {
        if (m_stream != nullptr) {
            ::closedir(m_stream);
        }
    }
    // Null at the end and also when the folder could not be opened, so a caller's loop just ends.
    const dirent* next() { return m_stream != nullptr ? ::readdir(m_stream) : nullptr; }

private:
    DIR* m_stream = nullptr;
};

} // namespace

void RemoveStaleTemporaries(int folder, std::string_view name)
{
    const std::time_t now = std::time(nullptr);
    const auto age = std::chrono::duration_cast<std::chrono::seconds>(kStaleTemporaryAge).count();
    FolderEntries entries(folder);
    while (const dirent* entry = entries.next()) {
        if (!IsTemporaryOf(entry->d_name, name)) {
            continue;
        }
        struct stat info {};
        // The entry itself is examined, not what a link points to. With a limit of 600 seconds, a
        // file 600 seconds old stays and one of 601 goes. A failed unlink is passed over.
        if (::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && now - info.st_mtime > age) {
            ::unlinkat(folder, entry->d_name, 0);
        }
    }
}

void RemoveStaleTemporaries(const std::filesystem::path& file)
{
    // A bare file name has an empty parent, which open would not take as the current folder.
    const std::filesystem::path parent =
        file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    const UniqueFd folder(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.valid()) {
        RemoveStaleTemporaries(folder.get(), file.filename().string());
    }
}

} // namespace tovalin
