/*
 * Loads recorded 512-byte sectors from files and reports a file that is not exactly one sector as
 * a message in the result. Each sector carries either its bytes or its problem text, so one bad
 * file leaves the others of the folder usable.
 */
#include "recorded_sectors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tovalin {

namespace {

// Closes the descriptor on every return path of the loader. It cannot be copied, since two owners
// would close the same number twice; a negative one from a failed open is left alone.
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

} // namespace

RecordedSector LoadSectorFile(const std::filesystem::path& file)
{
    const std::string name = file.filename().string();
    // Opening never waits: a FIFO put in a sector's place would otherwise hold the read forever.
    const ReadDescriptor in(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (in.fd() < 0) {
        return {std::nullopt, errno == ENOENT ? name + " is missing"
                                              : name + " cannot be read: " + std::strerror(errno)};
    }
    struct stat info {};
    if (::fstat(in.fd(), &info) != 0) {
        return {std::nullopt, name + " cannot be read: " + std::strerror(errno)};
    }
    // Opening read-only also succeeds for a directory or a FIFO, so the type is checked on the
    // open descriptor, which cannot be swapped for another file in between.
    if (!S_ISREG(info.st_mode)) {
        return {std::nullopt, name + " is not a regular file"};
    }
    // One byte more than a sector is enough to tell a long file from a sector.
    std::vector<char> bytes(kSectorSize + 1);
    std::size_t count = 0;
    // A read may return fewer bytes than asked for, so it goes on until the buffer is full or
    // read() returns 0 at the end of the file.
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
    // A 100-byte file "holds 100 bytes"; for a longer one the count stops at 513, so the real
    // length is unknown and the text says "more than 512".
    if (count != kSectorSize) {
        const std::string size = count > kSectorSize ? "more than 512" : std::to_string(count);
        return {std::nullopt, name + " holds " + size + " bytes, not one 512-byte sector"};
    }
    Sector sector{};
    std::copy_n(bytes.begin(), kSectorSize, sector.begin());
    return {sector, {}};
}

RecordedSectors RecordedSectors::load(const std::filesystem::path& folder)
{
    return {LoadSectorFile(folder / kIdentifyFile), LoadSectorFile(folder / kAttributesFile),
            LoadSectorFile(folder / kThresholdsFile)};
}

RecordedSectors RecordedSectors::fromBytes(const Sector& identify, const Sector& attributes,
                                           const Sector& thresholds)
{
    return {{identify, {}}, {attributes, {}}, {thresholds, {}}};
}

} // namespace tovalin
