// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The log of drive problems found at start-up, and its file. One line per record:
// "[" time "]" title (every ">" doubled) ">" description, ending in CR LF.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tovalin {

struct LogRecord {
    std::string Time;
    std::string Title;
    std::string Description;

    bool operator==(const LogRecord&) const = default;
};

// A log file that cannot be opened or created; the message is the standard file error.
class LogFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kLogFileName = "Tovalin.log";

// A log file as the log last loaded or saved it: it held the lines of the log's first
// `records` records, and nothing else, when it had this identity, size and change time.
struct LogFileCopy {
    std::filesystem::path path;
    std::size_t records = 0;
    std::uintmax_t device = 0;
    std::uintmax_t inode = 0;
    std::intmax_t size = 0;
    std::int64_t changedNs = 0;
};

class EventLog {
public:
    // The most the records take as lines of the file. A larger file is loaded from its newest
    // records only; records added beyond it push the oldest out, down to three quarters of it,
    // so that a full log is not rewritten at every record.
    static constexpr std::uintmax_t kMaxBytes = std::uintmax_t{1} << 20;

    void add(std::string time, std::string title, std::string description);

    // Writes every record to `file`. When the file holds exactly the lines this log last
    // loaded or saved there, and nobody changed it since, only the newer records are appended
    // (nothing is written when there are none); otherwise the file is replaced whole: the
    // lines go to a file beside it, which then takes its name. A crash or a full disk never
    // leaves the old log cut short. Throws LogFileError ("Cannot create file ...") and leaves
    // the old file as it was.
    void save(const std::filesystem::path& file);

    // Replaces the records with the lines of the file that can be read; of a file larger than
    // kMaxBytes only the lines in its last kMaxBytes. Returns the bytes of older lines left
    // out, 0 when the whole file was read. Only a regular file is read, and opening never waits
    // (a FIFO in its place fails at once). Throws LogFileError ("Cannot open file ...") and
    // keeps the records as they were.
    std::uintmax_t load(const std::filesystem::path& file);

    // The records of the lines of a log file's text that can be read.
    static std::vector<LogRecord> parseText(std::string_view text);

    const std::vector<LogRecord>& records() const { return m_records; }
    void clear();

    // The records as the viewer saves and prints them: "[time] title > description".
    std::vector<std::string> csvLines() const;

    // One line of the file, without its line break, and back.
    static std::string formatLine(const LogRecord& record);
    static bool parseLine(const std::string& line, LogRecord& record);

private:
    // Writes the records after the file's copy to the open file `fd`, which is that copy.
    void appendNewer(const std::filesystem::path& file, int fd);
    void rewrite(const std::filesystem::path& file);
    // Notes that `file`, as it is now, holds the lines of the first `records` records.
    void noteCopy(const std::filesystem::path& file, std::size_t records);

    std::vector<LogRecord> m_records;
    // The bytes of the records as lines of the file.
    std::uintmax_t m_bytes = 0;
    std::optional<LogFileCopy> m_copy;
};

} // namespace tovalin
