#pragma once

// The log of drive problems found at start-up, and its file. One line per record:
// "[" time "]" title (every ">" doubled) ">" description, ending in CR LF.

#include <filesystem>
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

class EventLog {
public:
    void add(std::string time, std::string title, std::string description);

    // Writes every record, replacing the file whole: the lines go to a file beside it, which
    // then takes its name, so a crash or a full disk never leaves the old log cut short.
    // Throws LogFileError ("Cannot create file ...") and leaves the old file as it was.
    void save(const std::filesystem::path& file) const;

    // Replaces the records with the lines of the file that can be read. Only a regular file is
    // read, and opening never waits (a FIFO in its place fails at once). Throws LogFileError
    // ("Cannot open file ...") and keeps the records as they were.
    void load(const std::filesystem::path& file);

    // The records of the lines of a log file's text that can be read.
    static std::vector<LogRecord> parseText(std::string_view text);

    const std::vector<LogRecord>& records() const { return m_records; }
    void clear() { m_records.clear(); }

    // The records as the viewer saves and prints them: "[time] title > description".
    std::vector<std::string> csvLines() const;

    // One line of the file, without its line break, and back.
    static std::string formatLine(const LogRecord& record);
    static bool parseLine(const std::string& line, LogRecord& record);

private:
    std::vector<LogRecord> m_records;
};

} // namespace tovalin
