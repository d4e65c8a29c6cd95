// SPDX-License-Identifier: GPL-3.0-or-later
#include "event_log.h"

#include "platform/linux/fd_io.h"
#include "platform/linux/file_replacement.h"
#include "platform/linux/regular_file.h"
#include "platform/linux/unique_fd.h"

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

std::uintmax_t lineBytes(const LogRecord& record)
{
    return EventLog::formatLine(record).size() + 2;
}

std::int64_t changedNs(const struct stat& info)
{
    return std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec;
}

bool isCopy(const LogFileCopy& copy, const struct stat& info)
{
    return S_ISREG(info.st_mode) && copy.device == info.st_dev && copy.inode == info.st_ino &&
           copy.size == info.st_size && copy.changedNs == changedNs(info);
}

} // namespace

void EventLog::add(std::string time, std::string title, std::string description)
{
    m_records.push_back({std::move(time), std::move(title), std::move(description)});
    m_bytes += lineBytes(m_records.back());
    if (m_bytes <= kMaxBytes) {
        return;
    }
    // Down to three quarters, so that a full log is rewritten once in a while rather than at
    // every record; the newest record always stays.
    std::size_t dropped = 0;
    while (m_bytes > kMaxBytes / 4 * 3 && dropped + 1 < m_records.size()) {
        m_bytes -= lineBytes(m_records[dropped]);
        ++dropped;
    }
    m_records.erase(m_records.begin(), m_records.begin() + static_cast<std::ptrdiff_t>(dropped));
    m_copy.reset(); // the file holds records that are gone: it is rewritten
}

void EventLog::clear()
{
    m_records.clear();
    m_bytes = 0;
    m_copy.reset();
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

void EventLog::save(const std::filesystem::path& file)
{
    if (m_copy && m_copy->path == file && m_copy->records <= m_records.size()) {
        const UniqueFd out(
            ::open(file.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        struct stat info {};
        if (out.valid() && ::fstat(out.get(), &info) == 0 && isCopy(*m_copy, info)) {
            appendNewer(file, out.get());
            return;
        }
    }
    rewrite(file); // someone else changed it, or it never was this log's
}

void EventLog::appendNewer(const std::filesystem::path& file, int fd)
{
    if (m_copy->records == m_records.size()) {
        return; // the file is the log already
    }
    std::string text;
    for (std::size_t i = m_copy->records; i < m_records.size(); ++i) {
        text += formatLine(m_records[i]) + "\r\n";
    }
    if (!WriteAll(fd, reinterpret_cast<const std::uint8_t*>(text.data()), text.size()) ||
        ::fsync(fd) != 0) {
        const int error = errno;
        // A disk that filled half-way: the lines already there stay whole.
        [[maybe_unused]] const int ignored = ::ftruncate(fd, static_cast<off_t>(m_copy->size));
        m_copy.reset();
        throw LogFileError("Cannot create file \"" + file.string() + "\". " + systemMessage(error));
    }
    noteCopy(file, m_records.size());
}

void EventLog::rewrite(const std::filesystem::path& file)
{
    m_copy.reset();
    std::string text;
    text.reserve(m_bytes);
    for (const LogRecord& record : m_records) {
        text += formatLine(record) + "\r\n";
    }
    // The new file keeps the rights of the one it replaces.
    const FileReplaceResult replaced = ReplaceFile(file, text, 0644);
    if (!replaced.ok()) {
        throw LogFileError("Cannot create file \"" + file.string() + "\". " +
                           systemMessage(replaced.error));
    }
    noteCopy(file, m_records.size());
}

void EventLog::noteCopy(const std::filesystem::path& file, std::size_t records)
{
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        m_copy.reset();
        return;
    }
    m_copy = LogFileCopy{file, records, info.st_dev, info.st_ino, info.st_size, changedNs(info)};
}

std::uintmax_t EventLog::load(const std::filesystem::path& file)
{
    const auto fail = [&file](const std::string& reason) {
        throw LogFileError("Cannot open file \"" + file.string() + "\". " + reason);
    };
    // Opening does not wait: a FIFO without a writer would otherwise hold the caller forever.
    const RegularFile in = OpenRegularFile(file);
    switch (in.refusal) {
    case RegularFile::Refusal::None:
        break;
    case RegularFile::Refusal::System:
        fail(systemMessage(in.error));
        break;
    case RegularFile::Refusal::Folder:
        fail(systemMessage(EISDIR));
        break;
    case RegularFile::Refusal::NotRegular:
        fail("It is not a regular file");
        break;
    }
    // Only the newest records of a large file: its whole text would cost seconds and its size
    // again in memory.
    const std::uintmax_t size = in.size;
    const auto from = static_cast<off_t>(size > kMaxBytes ? size - kMaxBytes : 0);
    std::string text;
    if (::lseek(in.fd.get(), from > 0 ? from - 1 : 0, SEEK_SET) < 0 ||
        !ReadToEnd(in.fd.get(), text)) {
        fail(systemMessage(errno));
    }
    std::uintmax_t leftOut = 0;
    if (from > 0 && !text.empty()) {
        // The byte before the part read tells whether it begins a line; a line cut in two
        // goes with the older ones.
        std::size_t begin = 1;
        if (text[0] != '\r' && text[0] != '\n') {
            const std::size_t lineBreak = text.find_first_of("\r\n", 1);
            begin = lineBreak == std::string::npos            ? text.size()
                    : text.compare(lineBreak, 2, "\r\n") == 0 ? lineBreak + 2
                                                              : lineBreak + 1;
        }
        leftOut = static_cast<std::uintmax_t>(from - 1) + begin;
        text.erase(0, begin);
    }
    m_records = parseText(text);
    std::string lines;
    lines.reserve(text.size());
    for (const LogRecord& record : m_records) {
        lines += formatLine(record) + "\r\n";
    }
    m_bytes = lines.size();
    m_copy.reset();
    // Appending is writing it whole only when the file holds just the lines a save writes.
    if (leftOut == 0 && lines == text) {
        noteCopy(file, m_records.size());
    }
    return leftOut;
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
