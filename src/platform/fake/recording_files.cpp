/*
 * Reads recording files of an exact size and saves a set of them so that no target is ever seen
 * half written. Loading returns either the bytes or a message. Saving first writes every file
 * under a temporary name in the target folder and only then renames them into place; the temporary
 * files belong to objects whose destructors remove whatever was not moved.
 */
#include "recording_files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace tovalin {

namespace {

// Owns the descriptor for the length of the load, so each early return closes it; copying is ruled
// out because it would close the number twice.
class ReadDescriptor {
public:
    explicit ReadDescriptor(int fd) : m_fd(fd) {}
    ReadDescriptor(const ReadDescriptor&) = delete;
    ReadDescriptor& operator=(const ReadDescriptor&) = delete;
    ~ReadDescriptor()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// A new file beside `target`, made under a name of its own without following any link, and
// removed again unless it was moved into place.
class NewFileBeside {
public:
    explicit NewFileBeside(const std::filesystem::path& target)
    {
        // mkostemp replaces the six X in place, so the string then holds the real name. Staying in
        // the target's folder keeps both names on one file system, which rename() needs.
        std::string name = target.string() + ".XXXXXX";
        m_fd = ::mkostemp(name.data(), O_CLOEXEC); // O_EXCL: a planted link is never followed
        m_path = name;
        // A constructor returns nothing, and errno may change before anyone asks, so the reason is
        // kept until write() reports it.
        m_error = m_fd < 0 ? errno : 0;
    }
    NewFileBeside(const NewFileBeside&) = delete;
    NewFileBeside& operator=(const NewFileBeside&) = delete;
    ~NewFileBeside()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        if (!m_placed) {
            ::unlink(m_path.c_str());
        }
    }

    // Writes the bytes and makes them durable; false with errno set when that fails.
    bool write(std::span<const std::uint8_t> bytes)
    {
        if (m_fd < 0) {
            errno = m_error;
            return false;
        }
        std::size_t written = 0;
        // Continues after a partial write from where it stopped: 300 of 512 bytes written leaves
        // 212 for the next call.
        while (written < bytes.size()) {
            const ssize_t n = ::write(m_fd, bytes.data() + written, bytes.size() - written);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                return false;
            }
            written += static_cast<std::size_t>(n);
        }
        // mkostemp creates the file readable by its owner only, so the mode is widened here. The
        // fsync must come before the rename, or a crash could leave the final name on a file whose
        // data never reached the disk.
        return ::fchmod(m_fd, 0644) == 0 && ::fsync(m_fd) == 0;
    }

    bool moveTo(const std::filesystem::path& target)
    {
        // rename() replaces an existing target in one step. Once it succeeds the temporary name is
        // gone, and m_placed keeps the destructor from unlinking it.
        m_placed = ::rename(m_path.c_str(), target.c_str()) == 0;
        return m_placed;
    }

private:
    std::filesystem::path m_path;
    int m_fd = -1;
    int m_error = 0;
    bool m_placed = false;
};

} // namespace

// The caller's `expected` is only the wording for the size message; the check itself uses `size`.
RecordedFileBytes LoadExactFile(const std::filesystem::path& file, std::size_t size,
                                std::string_view expected)
{
    const std::string name = file.filename().string();
    // O_NONBLOCK keeps the open from waiting for a writer when the name is a FIFO, which the file
    // type check then rejects.
    const ReadDescriptor in(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (in.fd() < 0) {
        return {std::nullopt, errno == ENOENT ? name + " is missing"
                                              : name + " cannot be read: " + std::strerror(errno)};
    }
    struct stat info {};
    if (::fstat(in.fd(), &info) != 0) {
        return {std::nullopt, name + " cannot be read: " + std::strerror(errno)};
    }
    if (!S_ISREG(info.st_mode)) {
        return {std::nullopt, name + " is not a regular file"};
    }
    // One byte more than expected is enough to tell a long file.
    std::vector<std::uint8_t> bytes(size + 1);
    std::size_t count = 0;
    while (count < bytes.size()) {
        const ssize_t n = ::read(in.fd(), bytes.data() + count, bytes.size() - count);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return {std::nullopt, name + " cannot be read: " + std::strerror(errno)};
        }
        if (n == 0) {
            break;
        }
        count += static_cast<std::size_t>(n);
    }
    // For a size of 4096, a longer file stops at 4097 bytes and is reported as "more than 4096", a
    // shorter one with its real count.
    if (count != size) {
        const std::string held =
            count > size ? "more than " + std::to_string(size) : std::to_string(count);
        return {std::nullopt, name + " holds " + held + " bytes, not " + std::string(expected)};
    }
    // Drops the spare byte that was there only to detect a long file.
    bytes.resize(size);
    return {std::move(bytes), {}};
}

// Returns an empty string on success, otherwise the reason for the first failure.
std::string SaveFilesTogether(const std::vector<FileToSave>& files,
                              const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        return "cannot create " + folder.string() + ": " + error.message();
    }
    // Checks the whole set before writing, so one unread item leaves the existing files untouched,
    // though the folder may already have been created.
    for (const FileToSave& file : files) {
        if (!file.bytes) {
            return std::string(file.name) + " was not read from the drive";
        }
    }
    // Held by pointer because the objects can be neither copied nor moved. An early return
    // destroys the vector and with it the temporary files.
    std::vector<std::unique_ptr<NewFileBeside>> written;
    for (const FileToSave& file : files) {
        const auto path = folder / file.name;
        struct stat existing {};
        // A directory in the target's place would only make the rename fail later, when other
        // files may already be replaced. lstat does not follow a symbolic link, so a link passes
        // and is itself replaced by the rename.
        if (::lstat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
            return "cannot write " + path.string() + ": " + std::strerror(EISDIR);
        }
        written.push_back(std::make_unique<NewFileBeside>(path));
        if (!written.back()->write(*file.bytes)) {
            // Saved at once, because building the message may change errno.
            const int reason = errno;
            return "cannot write " + path.string() + ": " + std::strerror(reason);
        }
    }
    // Starts only when every file is completely written, so a full disk shows up before any target
    // is replaced. After a failed rename, files already moved stay and the rest are removed.
    for (std::size_t i = 0; i < written.size(); ++i) {
        const auto path = folder / files[i].name;
        if (!written[i]->moveTo(path)) {
            const int reason = errno;
            return "cannot write " + path.string() + ": " + std::strerror(reason);
        }
    }
    return {};
}

} // namespace tovalin
