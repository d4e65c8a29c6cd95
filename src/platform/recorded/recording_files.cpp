#include "recording_files.h"

#include "platform/linux/fd_io.h"
#include "platform/linux/stale_temporaries.h"
#include "platform/linux/unique_fd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace tovalin {

namespace {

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

// A new file beside `name` in the open folder `folder`, made under a name of its own
// (NAME.XXXXXX) without following any link, and removed again unless it was moved into place.
class NewFileBeside {
public:
    NewFileBeside(int folder, std::string name) : m_folder(folder), m_name(std::move(name))
    {
        static constexpr char kLetters[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        std::random_device seed;
        std::mt19937 pick(seed());
        std::uniform_int_distribution<std::size_t> letter(0, sizeof kLetters - 2);
        for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
            m_temporary = m_name + ".";
            for (int i = 0; i < 6; ++i) {
                m_temporary += kLetters[letter(pick)];
            }
            // O_EXCL: a planted link is never followed.
            m_fd = ::openat(m_folder, m_temporary.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            m_error = m_fd < 0 ? errno : 0;
            if (m_fd < 0 && m_error != EEXIST) {
                break;
            }
        }
    }
    NewFileBeside(const NewFileBeside&) = delete;
    NewFileBeside& operator=(const NewFileBeside&) = delete;
    ~NewFileBeside()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
            if (!m_placed) {
                ::unlinkat(m_folder, m_temporary.c_str(), 0);
            }
        }
    }

    // Writes the bytes and makes them durable; false with errno set when that fails.
    bool write(std::span<const std::uint8_t> bytes)
    {
        if (m_fd < 0) {
            errno = m_error;
            return false;
        }
        return WriteAll(m_fd, bytes.data(), bytes.size()) && ::fchmod(m_fd, 0644) == 0 &&
               ::fsync(m_fd) == 0;
    }

    bool moveIntoPlace()
    {
        m_placed = ::renameat(m_folder, m_temporary.c_str(), m_folder, m_name.c_str()) == 0;
        return m_placed;
    }

private:
    int m_folder;
    std::string m_name;
    std::string m_temporary;
    int m_fd = -1;
    int m_error = 0;
    bool m_placed = false;
};

} // namespace

RecordedFileBytes LoadExactFile(const std::filesystem::path& file, std::size_t size,
                                std::string_view expected)
{
    const std::string name = file.filename().string();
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
    if (count != size) {
        const std::string held =
            count > size ? "more than " + std::to_string(size) : std::to_string(count);
        return {std::nullopt, name + " holds " + held + " bytes, not " + std::string(expected)};
    }
    bytes.resize(size);
    return {std::move(bytes), {}};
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
    std::vector<std::unique_ptr<NewFileBeside>> written;
    for (const FileToSave& file : files) {
        const auto path = folder / file.name;
        struct stat existing {};
        if (::fstatat(into.get(), file.name, &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(existing.st_mode)) {
            return "cannot write " + path.string() + ": " + std::strerror(EISDIR);
        }
        RemoveStaleTemporaries(into.get(), file.name); // left by writes a crash cut off
        written.push_back(std::make_unique<NewFileBeside>(into.get(), file.name));
        if (!written.back()->write(*file.bytes)) {
            const int reason = errno;
            return "cannot write " + path.string() + ": " + std::strerror(reason);
        }
    }
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (!written[i]->moveIntoPlace()) {
            const int reason = errno;
            return "cannot write " + (folder / files[i].name).string() + ": " +
                   std::strerror(reason);
        }
    }
    return {};
}

} // namespace tovalin
