// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_replacement.h"

#include "error_text.h"
#include "fd_io.h"
#include "stale_temporaries.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace tovalin {

namespace {

// NAME.XXXXXX with six letters or digits, the shape RemoveStaleTemporaries knows.
std::string TemporaryName(const std::string& name, std::mt19937& pick)
{
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<std::size_t> letter(0, sizeof kLetters - 2);
    std::string temporary = name + ".";
    for (int i = 0; i < 6; ++i) {
        temporary += kLetters[letter(pick)];
    }
    return temporary;
}

} // namespace

FileReplacement::FileReplacement(int folder, const std::filesystem::path& folderPath,
                                 std::string name, mode_t newFileMode)
    : m_folder(folder), m_path(folderPath / name), m_name(std::move(name)), m_mode(newFileMode)
{
    struct stat existing {};
    if (::fstatat(m_folder, m_name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(existing.st_mode)) {
            m_error = EISDIR; // found now, not after writing it all out for a rename that fails
            return;
        }
        if (S_ISREG(existing.st_mode)) {
            m_mode = existing.st_mode & 07777;
        }
    }
    RemoveStaleTemporaries(m_folder, m_name); // left by replacements a crash cut off
    std::random_device seed;
    std::mt19937 pick(seed());
    for (int attempt = 0; attempt < 100 && !m_fd.valid(); ++attempt) {
        m_temporary = TemporaryName(m_name, pick);
        // O_EXCL: a name someone else made first, or a link planted there, is never opened.
        m_fd = UniqueFd(::openat(m_folder, m_temporary.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        m_error = m_fd.valid() ? 0 : errno;
        if (m_error != 0 && m_error != EEXIST) {
            break;
        }
    }
}

FileReplacement::~FileReplacement()
{
    if (m_fd.valid() && !m_placed) {
        ::unlinkat(m_folder, m_temporary.c_str(), 0);
    }
}

bool FileReplacement::write(std::span<const std::uint8_t> bytes)
{
    if (!m_fd.valid()) {
        return false;
    }
    if (!WriteAll(m_fd.get(), bytes.data(), bytes.size()) || ::fchmod(m_fd.get(), m_mode) != 0 ||
        ::fsync(m_fd.get()) != 0) {
        m_error = errno;
        return false;
    }
    return true;
}

bool FileReplacement::commit()
{
    if (!m_fd.valid() || m_error != 0) {
        return false;
    }
    if (::renameat(m_folder, m_temporary.c_str(), m_folder, m_name.c_str()) != 0) {
        m_error = errno;
        return false;
    }
    m_placed = true;
    // The rename is in the folder: until the folder is synced, a power cut may undo it. A file
    // system that cannot sync a folder (EINVAL) keeps its renames by other means.
    if (::fsync(m_folder) != 0 && errno != EINVAL) {
        m_error = errno;
        return false;
    }
    return true;
}

std::string FileReplacement::errorText() const
{
    return "cannot write " + m_path.string() + ": " + ErrnoText(m_error);
}

FileReplaceResult ReplaceFile(const std::filesystem::path& file, std::string_view bytes,
                              mode_t newFileMode)
{
    const std::filesystem::path folderPath = file.parent_path();
    const UniqueFd folder(
        ::open(folderPath.empty() ? "." : folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) {
        const int error = errno;
        return {error, "cannot write " + file.string() + ": " + ErrnoText(error)};
    }
    FileReplacement replacement(folder.get(), folderPath, file.filename().string(), newFileMode);
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    if (!replacement.write({data, bytes.size()}) || !replacement.commit()) {
        return {replacement.error(), replacement.errorText()};
    }
    return {};
}

} // namespace tovalin
