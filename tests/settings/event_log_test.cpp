// SPDX-License-Identifier: GPL-3.0-or-later
// The event log and its file, both ways, on real files.

#include "settings/event_log.h"
#include "settings/log_time_text.h"
#include "support/temp_folder.h"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tovalin {
namespace {

using testing::ReadFileBytes;
using testing::TempFolder;
using testing::WriteFileBytes;

TEST(EventLog, WritesTheLineFormat)
{
    TempFolder folder;
    EventLog log;
    log.add("15/12/2026 10:00:00", "Warning", "WDC WD5000AAKS Reallocated Sector Count");
    log.add("t", "a>b", ">desc>");
    log.save(folder / "Tovalin.log");
    EXPECT_EQ(ReadFileBytes(folder / "Tovalin.log"),
              "[15/12/2026 10:00:00]Warning>WDC WD5000AAKS Reallocated Sector Count\r\n"
              "[t]a>>b>>desc>\r\n");
}

TEST(EventLog, RoundTripsTitlesAndDescriptions)
{
    TempFolder folder;
    EventLog log;
    const std::vector<LogRecord> records = {
        {"15/12/2026 10:00:00", "Failing Now", "ST9160821AS Spin Retry Count"},
        {"t1", ">x>>y>", "plain"},
        {"t2", "title", "with > inside"},
        {"t3", "", ""},
    };
    for (const auto& r : records) {
        log.add(r.Time, r.Title, r.Description);
    }
    log.save(folder / "Tovalin.log");
    EventLog loaded;
    loaded.load(folder / "Tovalin.log");
    EXPECT_EQ(loaded.records(), records);

    // A description that begins with ">" joins the title: the separator and it read as one
    // escaped ">".
    EventLog odd;
    odd.add("t", "Warning", ">starts");
    odd.save(folder / "odd.log");
    odd.load(folder / "odd.log");
    EXPECT_EQ(odd.records(), (std::vector<LogRecord>{{"t", "Warning>starts", ""}}));
}

TEST(EventLog, LoadRules)
{
    TempFolder folder;
    WriteFileBytes(folder / "Tovalin.log", "no bracket here\r\n"
                                           "[only open\n"
                                           "junk before [t1]Warning>desc one\r"
                                           "[t2]\n"
                                           "[t3]title only\r\n"
                                           "\r\n"
                                           "[t4]a]b>c>d\n"
                                           "[t5]x>>>y");
    EventLog log;
    log.load(folder / "Tovalin.log");
    EXPECT_EQ(log.records(), (std::vector<LogRecord>{{"t1", "Warning", "desc one"},
                                                     {"t2", "", ""},
                                                     {"t3", "title only", ""},
                                                     {"t4", "a]b", "c>d"},
                                                     {"t5", "x>", "y"}}));
    EXPECT_EQ(log.csvLines()[0], "[t1] Warning > desc one");
}

TEST(EventLog, LineBreaksInsideAFieldCannotSplitARecord)
{
    TempFolder folder;
    EventLog log;
    log.add("t", "Warning", "MODEL\nWITH BREAK Spin Up Time");
    log.save(folder / "Tovalin.log");
    EventLog loaded;
    loaded.load(folder / "Tovalin.log");
    ASSERT_EQ(loaded.records().size(), 1u);
    EXPECT_EQ(loaded.records()[0].Description, "MODEL WITH BREAK Spin Up Time");
}

TEST(EventLog, EmptyLogSavesAnEmptyFile)
{
    TempFolder folder;
    EventLog().save(folder / "Tovalin.log");
    EXPECT_EQ(ReadFileBytes(folder / "Tovalin.log"), "");
}

// A save cut off by a crash leaves its Tovalin.log.XXXXXX behind; the next save removes it, and
// leaves one that is still being written (young) and other names alone.
TEST(EventLog, ASaveRemovesTemporariesThatACrashLeft)
{
    TempFolder folder;
    const std::time_t hourAgo = std::time(nullptr) - 3600;
    const timespec old[2] = {{hourAgo, 0}, {hourAgo, 0}};
    for (const char* name : {"Tovalin.log.q7XkP2", "Tovalin.log.young1", "Tovalin.log.bak"}) {
        WriteFileBytes(folder / name, "[cut off");
    }
    for (const char* name : {"Tovalin.log.q7XkP2", "Tovalin.log.bak"}) {
        ::utimensat(AT_FDCWD, (folder / name).c_str(), old, 0);
    }
    EventLog log;
    log.add("t", "Title", "Description");
    log.save(folder / "Tovalin.log");
    EXPECT_FALSE(std::filesystem::exists(folder / "Tovalin.log.q7XkP2"));
    EXPECT_TRUE(std::filesystem::exists(folder / "Tovalin.log.young1"));
    EXPECT_TRUE(std::filesystem::exists(folder / "Tovalin.log.bak"));
    EXPECT_EQ(ReadFileBytes(folder / "Tovalin.log"), "[t]Title>Description\r\n");
}

TEST(EventLog, FailuresComeAsStandardFileErrorsAndKeepRecords)
{
    TempFolder folder;
    EventLog log;
    log.add("t", "Warning", "kept");
    try {
        log.load(folder / "missing.log");
        FAIL() << "no error";
    } catch (const LogFileError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + (folder / "missing.log").string() +
                                             "\". No such file or directory");
    }
    EXPECT_EQ(log.records().size(), 1u);
    try {
        log.save(folder / "no-such-folder" / "Tovalin.log");
        FAIL() << "no error";
    } catch (const LogFileError& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with("Cannot create file \"")) << e.what();
    }
}

// Whatever stands at the log's name instead of a file is a load error at once, and the records
// in memory stay.
TEST(EventLog, FolderOrFifoInPlaceOfTheFileIsALoadErrorThatKeepsTheRecords)
{
    struct Case {
        const char* name;
        int (*make)(const char* path);
        const char* reason;
    };
    const Case cases[] = {
        {"a folder", [](const char* path) { return ::mkdir(path, 0700); }, "Is a directory"},
        {"a FIFO", [](const char* path) { return ::mkfifo(path, 0600); },
         "It is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const auto file = folder / "Tovalin.log";
        ASSERT_EQ(c.make(file.c_str()), 0);
        // A reader that waits for a writer is let go by one, so that a load which blocks ends
        // (and fails the checks below) instead of hanging the test.
        std::atomic<bool> done{false};
        std::thread writer([&] {
            while (!done) {
                const int fd = ::open(file.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    ::close(fd);
                }
                std::this_thread::yield();
            }
        });
        EventLog log;
        log.add("t", "Warning", "kept");
        try {
            log.load(file);
            ADD_FAILURE() << "no error";
        } catch (const LogFileError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Cannot open file \"" + file.string() + "\". " + c.reason);
        }
        done = true;
        writer.join();
        EXPECT_EQ(log.records(), (std::vector<LogRecord>{{"t", "Warning", "kept"}}));
    }
}

// Both ways of saving: replacing the file, and appending to the file the log loaded.
TEST(EventLog, FailedSaveKeepsThePreviousFileWhole)
{
    for (const bool appending : {false, true}) {
        SCOPED_TRACE(appending ? "appending" : "replacing");
        TempFolder folder;
        const auto file = folder / "Tovalin.log";
        EventLog old;
        old.add("t", "Warning", "the old log");
        old.save(file);
        const std::string before = ReadFileBytes(file);

        // A disk that fills half-way: the child may write no more than 100 bytes to any file.
        const pid_t child = ::fork();
        if (child == 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{100, 100};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            EventLog big;
            if (appending) {
                big.load(file);
            }
            for (int i = 0; i < 50; ++i) {
                big.add("t", "Warning", "a record that will not fit");
            }
            try {
                big.save(file);
            } catch (const LogFileError&) {
                ::_exit(0);
            }
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "the save reports its failure";
        EXPECT_EQ(ReadFileBytes(file), before);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1)
            << "no half-written file is left beside it";
    }
}

// A file larger than the bound: only the lines that lie wholly in its last kMaxBytes are
// loaded, whether the cut falls on a line's start or inside a line, and the first save writes
// just those.
TEST(EventLog, ALargeFileLoadsItsNewestRecords)
{
    // Lines of 64 bytes, so that the bound holds a whole number of them; a last line of
    // `lastLine` bytes moves the cut.
    const auto line = [](std::size_t number, std::size_t bytes) {
        std::string text = "[t" + std::to_string(number) + "]Warning>DRIVE";
        text.resize(bytes - 2, ' ');
        return text + "\r\n";
    };
    const std::size_t bound = EventLog::kMaxBytes / 64;
    struct Case {
        std::size_t lastLine;
        std::size_t firstKept;
    };
    for (const Case c : {Case{64, 101}, Case{71, 102}}) {
        SCOPED_TRACE(c.lastLine);
        TempFolder folder;
        const auto file = folder / "Tovalin.log";
        std::string text;
        for (std::size_t i = 0; i < bound + 100; ++i) {
            text += line(i, 64);
        }
        text += line(bound + 100, c.lastLine);
        WriteFileBytes(file, text);

        EventLog log;
        EXPECT_EQ(log.load(file), c.firstKept * 64);
        ASSERT_EQ(log.records().size(), bound + 101 - c.firstKept);
        EXPECT_EQ(log.records().front().Time, "t" + std::to_string(c.firstKept));
        EXPECT_EQ(log.records().back().Time, "t" + std::to_string(bound + 100));

        log.save(file);
        EXPECT_EQ(ReadFileBytes(file), text.substr(c.firstKept * 64));
        EventLog again;
        EXPECT_EQ(again.load(file), 0u);
        EXPECT_EQ(again.records(), log.records());
    }
}

// Saving to the file it loaded, unchanged since, appends the newer records (the file keeps its
// identity); a file that is not just the lines a save writes, or that someone changed since,
// is replaced whole, as it always was.
TEST(EventLog, SaveAppendsWhereTheFileIsTheLogsOwn)
{
    struct Case {
        const char* name;
        std::string content;
        std::function<void(const std::filesystem::path&)> meanwhile;
        bool appended;
    };
    const std::string own = "[t1]Warning>A\r\n[t2]Warning>B\r\n";
    const Case cases[] = {
        {"its own lines", own, nullptr, true},
        {"line feeds alone", "[t1]Warning>A\n[t2]Warning>B\n", nullptr, false},
        {"an unreadable line", "junk\r\n" + own, nullptr, false},
        {"changed since", own,
         [](const std::filesystem::path& file) {
             std::ofstream(file, std::ios::app | std::ios::binary) << "[t9]Warning>C\r\n";
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const auto file = folder / "Tovalin.log";
        WriteFileBytes(file, c.content);
        struct stat before {};
        ASSERT_EQ(::stat(file.c_str(), &before), 0);
        EventLog log;
        log.load(file);
        log.save(file); // nothing new: the file as it was
        EXPECT_EQ(ReadFileBytes(file), c.appended ? c.content : own);
        if (c.meanwhile) {
            c.meanwhile(file);
        }
        log.add("t3", "Warning", "NEW");
        log.save(file);
        EXPECT_EQ(ReadFileBytes(file), own + "[t3]Warning>NEW\r\n");
        struct stat after {};
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino == before.st_ino, c.appended);
    }
}

// Records added beyond the bound push the oldest out, down to three quarters of it.
TEST(EventLog, RecordsAddedBeyondTheBoundPushTheOldestOut)
{
    EventLog log;
    const std::string description(100, 'd');
    std::size_t added = 0;
    std::size_t bytes = 0;
    while (bytes <= EventLog::kMaxBytes) {
        log.add("t" + std::to_string(added), "Warning", description);
        bytes += EventLog::formatLine(log.records().back()).size() + 2;
        ++added;
    }
    std::size_t kept = 0;
    for (const LogRecord& record : log.records()) {
        kept += EventLog::formatLine(record).size() + 2;
    }
    EXPECT_LE(kept, EventLog::kMaxBytes / 4 * 3);
    EXPECT_GT(kept, EventLog::kMaxBytes / 2);
    EXPECT_EQ(log.records().back().Time, "t" + std::to_string(added - 1));
}

TEST(LogTimeText, LocaleDateAndTimeWithoutClosingBracket)
{
    const QDateTime noon(QDate(2026, 12, 15), QTime(12, 34, 56));
    const std::string text = LogTimeText(noon);
    EXPECT_EQ(text.find(']'), std::string::npos);
    EXPECT_NE(text.find("34"), std::string::npos) << text;
    const std::string midnight = LogTimeText(QDateTime(QDate(2026, 12, 15), QTime(0, 0)));
    EXPECT_EQ(midnight,
              QLocale::system().toString(QDate(2026, 12, 15), QLocale::ShortFormat).toStdString());
}

} // namespace
} // namespace tovalin
