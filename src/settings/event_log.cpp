#include "event_log.h"

#include "platform/linux/stale_temporaries.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovalin {

namespace {

std::string systemMessage(int error)
{
    return std::strerror(error);
}

// A line break inside a field would cut the record in two, so it is written as a blank.
std::string oneLine(const std::string& text)
{
    std::string line = text;
    for (char& c : line) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return line;
}

class TemporaryFile {
public:
    explicit TemporaryFile(const std::filesystem::path& beside)
        : m_path(beside.string() + ".XXXXXX")
    {
        std::string name = m_path.string();
        m_fd = ::mkstemp(name.data());
        m_path = name;
    }
    ~TemporaryFile()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        if (!m_kept) {
            ::unlink(m_path.c_str());
        }
    }
    bool valid() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    const std::filesystem::path& path() const { return m_path; }
    void keep() { m_kept = true; }

private:
    std::filesystem::path m_path;
    int m_fd = -1;
    bool m_kept = false;
};

bool writeAll(int fd, const std::string& bytes)
{
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        written += static_cast<std::size_t>(count);
    }
    return true;
}

// A descriptor that closes itself.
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

// The whole content of a regular file. Opening does not wait: a FIFO without a writer would
// otherwise hold the caller forever. Throws the load's file error.
std::string readRegularFile(const std::filesystem::path& file)
{
    const auto fail = [&file](const std::string& reason) {
        throw LogFileError("Cannot open file \"" + file.string() + "\". " + reason);
    };
    const ReadDescriptor in(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (in.fd() < 0) {
        fail(systemMessage(errno));
    }
    struct stat info {};
    if (::fstat(in.fd(), &info) != 0) {
        fail(systemMessage(errno));
    }
    if (S_ISDIR(info.st_mode)) {
        fail(systemMessage(EISDIR));
    }
    if (!S_ISREG(info.st_mode)) {
        fail("It is not a regular file");
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(in.fd(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            fail(systemMessage(errno));
        }
        if (count == 0) {
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(count));
    }
}

} // namespace

void EventLog::add(std::string time, std::string title, std::string description)
{
    m_records.push_back({std::move(time), std::move(title), std::move(description)});
}

std::string EventLog::formatLine(const LogRecord& record)
{
    std::string title;
    for (const char c : oneLine(record.Title)) {
        title += c;
        if (c == '>') {
            title += '>';
        }
    }
    return "[" + oneLine(record.Time) + "]" + title + ">" + oneLine(record.Description);
}

bool EventLog::parseLine(const std::string& line, LogRecord& record)
{
    const std::size_t open = line.find('[');
    if (open == std::string::npos) {
        return false;
    }
    const std::size_t close = line.find(']', open + 1);
    if (close == std::string::npos) {
        return false;
    }
    record.Time = line.substr(open + 1, close - open - 1);
    record.Title.clear();
    record.Description.clear();
    const std::string rest = line.substr(close + 1);
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '>') {
            record.Title += rest[i];
        } else if (i + 1 < rest.size() && rest[i + 1] == '>') {
            record.Title += '>'; // an escaped ">" of the title
            ++i;
        } else {
            record.Description = rest.substr(i + 1);
            break;
        }
    }
    return true;
}

void EventLog::save(const std::filesystem::path& file) const
{
    std::string text;
    for (const LogRecord& record : m_records) {
        text += formatLine(record) + "\r\n";
    }
    const auto fail = [&file](int error) {
        throw LogFileError("Cannot create file \"" + file.string() + "\". " + systemMessage(error));
    };

    RemoveStaleTemporaries(file); // left by saves a crash cut off
    TemporaryFile temporary(file);
    if (!temporary.valid()) {
        fail(errno);
    }
    // The new file keeps the rights of the one it replaces.
    struct stat existing {};
    const mode_t mode = ::stat(file.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0644;
    if (::fchmod(temporary.fd(), mode) != 0 || !writeAll(temporary.fd(), text) ||
        ::fsync(temporary.fd()) != 0) {
        fail(errno);
    }
    if (::rename(temporary.path().c_str(), file.c_str()) != 0) {
        fail(errno);
    }
    temporary.keep();
}

void EventLog::load(const std::filesystem::path& file)
{
    m_records = parseText(readRegularFile(file));
}

std::vector<LogRecord> EventLog::parseText(std::string_view text)
{
    std::vector<LogRecord> records;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        LogRecord record;
        if (parseLine(std::string(text.substr(start, end - start)), record)) {
            records.push_back(std::move(record));
        }
        // CR LF is one line break; CR or LF alone is one too.
        start =
            end + ((end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ? 2 : 1);
    }
    return records;
}

std::vector<std::string> EventLog::csvLines() const
{
    std::vector<std::string> lines;
    for (const LogRecord& record : m_records) {
        lines.push_back("[" + record.Time + "] " + record.Title + " > " + record.Description);
    }
    return lines;
}

} // namespace tovalin
