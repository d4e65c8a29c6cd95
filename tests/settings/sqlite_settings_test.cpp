// SPDX-License-Identifier: GPL-3.0-or-later
// The settings store on real SQLite files in temporary folders: what every store does (the
// contract), then what only a database file meets.

#include "settings/settings_layout.h"
#include "settings/sqlite_connection.h"
#include "settings/sqlite_settings.h"
#include "settings_store_contract.h"
#include "support/database_lock_holder.h"
#include "support/ordinary_user.h"
#include "support/sqlite_shell_lock.h"
#include "support/temp_folder.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tovalin {
namespace {

using testing::SettingsStoreContract;
using testing::TempFolder;

// Runs the shared contract on a database file, then brings other parties to such a file: threads,
// a forked process, a lock, missing permissions or foreign content. The tests make a
// SqliteSettings for a path and take short-lived handles from its open(), so whatever has to last
// must pass through the file. Results are checked through new handles and, where the file itself
// matters, by its mode bits or its bytes. Two tests make a QCoreApplication, which turns their
// thread into the window thread and so changes how long a locked file is waited for. The last test
// needs no file and works on environment variables alone.
class SqliteStoreUnderTest final : public testing::StoreUnderTest {
public:
    SettingsStores& stores() override { return m_settings; }

private:
    // Must stay above m_settings, which is built from its path. Members go in reverse order, so
    // the settings go before their folder does.
    TempFolder m_folder;
    SqliteSettings m_settings{m_folder / "settings.db"};
};

// SetUp calls the lambda for each contract test, so each one starts with a new folder and no
// settings left by another.
INSTANTIATE_TEST_SUITE_P(Sqlite, SettingsStoreContract,
                         ::testing::Values(testing::StoreUnderTestFactory{
                             "a SQLite file",
                             [] { return std::make_unique<SqliteStoreUnderTest>(); }}));

class SettingsFile : public ::testing::Test {
protected:
    // Two folder levels below the temporary folder, so that the store has to make the missing ones
    // itself.
    std::filesystem::path file() const { return m_folder / "config" / "tovalin" / "settings.db"; }
    // Gives a new object on the same path at each call, so that two users in one test share
    // nothing but the file.
    SqliteSettings settings() const { return SqliteSettings(file()); }
    TempFolder m_folder;
};

TEST_F(SettingsFile, OwnerOnlyFolderAndFile)
{
    SqliteSettings store = settings();
    // Opening with creation is what puts the file on disk. The handle is a temporary and is gone
    // before the modes are looked at.
    store.open()->OpenKey(layout::SettingsKey, true);
    struct stat info {};
    ASSERT_EQ(::stat(file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(file().parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // SQLite keeps these files beside the database in WAL mode and normally removes them when the
    // last connection closes. Their absence is therefore fine, but if they are there, they hold
    // settings too and may give group and others no rights.
    for (const char* suffix : {"-wal", "-shm"}) {
        const auto journal = file().string() + suffix;
        if (::stat(journal.c_str(), &info) == 0) {
            EXPECT_EQ(info.st_mode & 0077, 0u) << journal;
        }
    }
}

TEST_F(SettingsFile, ConcurrentThreadsAndProcessesLoseNothing)
{
    constexpr int kWrites = 150;
    SqliteSettings settingsFile = settings();
    // The writers open the key without creation, so it has to exist before the first of them
    // starts.
    settingsFile.open()->OpenKey(layout::SettingsKey, true);
    const auto writeMany = [&](const std::string& prefix) {
        SqliteSettings mine = settings();
        for (int i = 0; i < kWrites; ++i) {
            auto store = mine.open(); // one connection per use, as the program does
            store->OpenKey(layout::SettingsKey, false);
            store->WriteInteger(prefix + std::to_string(i), i);
            // The answer does not matter: this puts reads between the writes, so that readers and
            // writers meet as well.
            store->ValueExists("RTimer");
        }
    };
    // The fork comes before the second thread starts, because a child gets only the calling thread
    // and would inherit any lock another thread held at that moment. No handle is open here
    // either: a SQLite connection must not be carried across a fork.
    const pid_t child = ::fork();
    if (child == 0) {
        // The child leaves through _exit in both cases, so it neither runs the remaining tests nor
        // removes the parent's temporary folder. Its exit status is the only way its failure
        // reaches the parent.
        try {
            writeMany("process ");
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    std::thread other([&] { writeMany("thread "); });
    writeMany("main ");
    other.join();
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    auto store = settingsFile.open();
    ASSERT_TRUE(store->OpenKey(layout::SettingsKey, false));
    // The prefixes keep the writers' names apart, so all 3 * 150 = 450 values must be there. One
    // overwritten or dropped write shows as a missing name.
    for (const char* prefix : {"process ", "thread ", "main "}) {
        for (int i = 0; i < kWrites; ++i) {
            ASSERT_EQ(store->ReadInteger(prefix + std::to_string(i)), i) << prefix << i;
        }
    }
}

TEST_F(SettingsFile, DamagedOrForeignFileIsReportedAndLeftAlone)
{
    std::filesystem::create_directories(file().parent_path());
    // Gives back a function that makes the file when called. Its connection closes on return, so
    // the content is complete before the test takes its copy of the bytes.
    const auto otherDatabase = [this](const char* sql) {
        return [this, sql] {
            SqliteConnection other(file().string());
            other.execute(sql);
        };
    };
    // The last two databases have no tables at all: a foreign application id or user version is
    // enough for the store to keep its hands off.
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"not a database",
         [this] {
             testing::WriteFileBytes(file(), "this is not a database, and it is the user's\n" +
                                                 std::string(5000, 'x'));
         }},
        {"another program's tables",
         otherDatabase("CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('mine')")},
        {"empty, another program's application id", otherDatabase("PRAGMA application_id = 7")},
        {"empty, another program's user version", otherDatabase("PRAGMA user_version = 3")},
    };
    for (const auto& [name, makeFile] : cases) {
        SCOPED_TRACE(name);
        // Without this, the next case would add its SQL to the file of the case before. On the
        // first pass there is nothing to remove, which is no error.
        std::filesystem::remove(file());
        makeFile();
        const std::string before = testing::ReadFileBytes(file());
        std::vector<std::string> reports;
        SqliteSettings settingsFile(file(), [&](const std::string& p) { reports.push_back(p); });
        auto store = settingsFile.open();
        // An unusable file gives a handle that still takes calls: opening returns false, the write
        // is dropped without an exception and reads find nothing.
        EXPECT_FALSE(store->OpenKey(layout::SettingsKey, true));
        store->WriteInteger(layout::RTimer, 60000);
        EXPECT_FALSE(store->ValueExists(layout::RTimer));
        EXPECT_EQ(store->ReadString(layout::SMTPServer), "");
        // Several calls met the bad file, but the user is told once.
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(reports[0].find(file().string()), std::string::npos) << reports[0];
        EXPECT_NE(reports[0].find("goes on without settings"), std::string::npos);
        EXPECT_EQ(settingsFile.problem(), reports[0]);
        EXPECT_EQ(testing::ReadFileBytes(file()), before) << "the file is never written";
    }
}

// A settings file the user may only read, or in a folder the user may not write: everything
// reads, an existing key opens even "with creation", and only changes are refused, saying so.
TEST(ReadOnlySettings, ReadsEverythingAndRefusesOnlyChanges)
{
    for (const bool readOnlyFolder : {false, true}) {
        SCOPED_TRACE(readOnlyFolder ? "read-only folder" : "read-only file");
        TempFolder folder;
        const auto db = folder / "settings.db";
        {
            // The SqliteSettings is a temporary that goes at the end of this statement, while the
            // handle is used on. A handle must not depend on the object that opened it.
            auto store = SqliteSettings(db).open();
            ASSERT_TRUE(store->OpenKey(layout::DriveKey("ST3500"), true));
            store->WriteString("Spin Up Time", "Send mail");
            ASSERT_TRUE(store->OpenKey(layout::SettingsKey, false));
            store->WriteString(layout::SMTPServer, "mail.example.org");
            store->WriteInteger(layout::RTimer, 60000);
        }
        const std::string before = testing::ReadFileBytes(db);
        // Permission bits do not hold back root, so the checks run as an ordinary user. They
        // return a text instead of asserting, and an empty one means success.
        const std::string failure = testing::RunAsOrdinaryUser(folder.path(), [&]() -> std::string {
            // 0500 lets the folder be entered and listed, but no file can be made in it, so SQLite
            // cannot put a journal beside the database. 0400 leaves the folder alone and bars
            // writing to the file.
            if (::chmod(readOnlyFolder ? folder.path().c_str() : db.c_str(),
                        readOnlyFolder ? 0500 : 0400) != 0) {
                return "chmod failed";
            }
            std::string problems;
            SqliteSettings settingsFile(db, [&](const std::string& p) { problems += p; });
            auto store = settingsFile.open();
            if (!store->OpenKey(layout::SettingsKey, true)) {
                return "the key did not open: " + problems;
            }
            if (store->ReadString(layout::SMTPServer) != "mail.example.org" ||
                store->ReadInteger(layout::RTimer) != 60000 || !store->KeyExists("st3500")) {
                return "the settings did not read back";
            }
            try {
                store->WriteInteger(layout::RTimer, 1);
                return "a change went through";
            } catch (const SettingsError& e) {
                const std::string message = e.what();
                if (message.find(db.string()) == std::string::npos ||
                    message.find("can only be read") == std::string::npos) {
                    return "unclear message: " + message;
                }
            }
            try {
                // This key does not exist, so creation would need a write and must throw. The
                // existing settings key opened with the same flag above.
                store->OpenKey(layout::DriveKey("new drive"), true);
                return "a key was made";
            } catch (const SettingsError&) {
            }
            // A read-only store is still usable, so refusals come as exceptions alone and the
            // problem callback stays silent.
            return problems.empty() ? "" : "reported as unusable: " + problems;
        });
        EXPECT_EQ(failure, "");
        EXPECT_EQ(testing::ReadFileBytes(db), before);
    }
}

// Another program holds the database in an exclusive transaction. Reads go on; the window
// thread's change fails at once, naming the file; a worker waits for the lock to go.
TEST_F(SettingsFile, LockedStoreReadsAndTheWindowThreadDoesNotWaitToWrite)
{
    SqliteSettings settingsFile = settings();
    {
        auto store = settingsFile.open();
        ASSERT_TRUE(store->OpenKey(layout::SettingsKey, true));
        store->WriteString(layout::SMTPServer, "mail.example.org");
    }
    // Three seconds keep the lock well past the window thread's attempt, yet let it go by itself
    // while the worker is waiting.
    testing::DatabaseLockHolder lock(file(), std::chrono::seconds(3));
    ASSERT_TRUE(lock.holding());
    // QCoreApplication keeps references to argc and argv, so these must outlive it.
    int argc = 1;
    char name[] = "settings_tests";
    char* argv[] = {name, nullptr};
    const QCoreApplication application(argc, argv); // this thread is now the window thread

    auto store = settingsFile.open();
    ASSERT_TRUE(store->OpenKey(layout::SettingsKey, true)) << "an existing key opens unwritten";
    EXPECT_EQ(store->ReadString(layout::SMTPServer), "mail.example.org");
    try {
        store->WriteInteger(layout::RTimer, 60000);
        // Reached only if the write succeeded, which it can do only after the lock has gone.
        ADD_FAILURE() << "the window thread waited until the lock went";
    } catch (const SettingsError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find(file().string()), std::string::npos) << message;
        EXPECT_NE(message.find("locked by another program"), std::string::npos) << message;
    }

    std::string workerFailure;
    // This thread is not the application's, so it may wait. An exception that left it would end
    // the whole program, so its text is carried out and read after the join.
    std::thread worker([&] {
        try {
            auto mine = settingsFile.open();
            mine->OpenKey(layout::SettingsKey, false);
            mine->WriteInteger(layout::RTimer, 60000);
        } catch (const std::exception& e) {
            workerFailure = e.what();
        }
    });
    worker.join();
    EXPECT_EQ(workerFailure, "");
    // The handle was opened before the worker wrote, so it must read the file and not a copy from
    // when it was opened.
    EXPECT_EQ(store->ReadInteger(layout::RTimer), 60000);
}

// The sqlite3 shell locks the file against readers too. Every use of the settings meets that;
// the user hears of it once while it lasts, and again only for a new spell.
TEST_F(SettingsFile, AFileLockedAgainstReadersIsReportedOncePerSpell)
{
    std::vector<std::string> reports;
    SqliteSettings settingsFile(file(), [&](const std::string& p) { reports.push_back(p); });
    {
        auto store = settingsFile.open();
        ASSERT_TRUE(store->OpenKey(layout::SettingsKey, true));
        store->WriteString(layout::SMTPServer, "mail.example.org");
    }
    int argc = 1;
    char name[] = "settings_tests";
    char* argv[] = {name, nullptr};
    const QCoreApplication application(argc, argv); // the window thread waits only a moment
    for (int spell = 1; spell <= 2; ++spell) {
        SCOPED_TRACE(spell);
        {
            // Sixty seconds is only an upper limit: the lock goes at the end of this block, when
            // all four uses have met it.
            testing::SqliteShellLock lock(file(), std::chrono::seconds(60));
            ASSERT_TRUE(lock.holding());
            for (int use = 0; use < 4; ++use) {
                auto store = settingsFile.open();
                EXPECT_FALSE(store->OpenKey(layout::SettingsKey, false));
                EXPECT_NE(store->unavailable().find("database is locked"), std::string::npos)
                    << store->unavailable();
                EXPECT_TRUE(store->unavailableForAWhile());
            }
        }
        // Four uses met each spell, so the count must be 1 and then 2, not 4 and 8.
        ASSERT_EQ(reports.size(), static_cast<std::size_t>(spell));
        EXPECT_NE(reports.back().find(file().string()), std::string::npos) << reports.back();
        auto store = settingsFile.open(); // the lock has gone: the spell is over
        ASSERT_TRUE(store->OpenKey(layout::SettingsKey, false));
        EXPECT_EQ(store->ReadString(layout::SMTPServer), "mail.example.org");
        EXPECT_EQ(store->unavailable(), "");
    }
}

TEST(SettingsLocation, FollowsXdgConfigHome)
{
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // Copied because setenv may invalidate what getenv returned. Later the pointer is only
    // compared with null, to tell an unset variable from an empty one.
    const std::string savedValue = saved ? saved : "";
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "/";
    ::setenv("XDG_CONFIG_HOME", "/somewhere/config", 1);
    EXPECT_EQ(DefaultSettingsFile(), "/somewhere/config/tovalin/settings.db");
    ::setenv("XDG_CONFIG_HOME", "relative/is/ignored", 1);
    ::setenv("HOME", "/home/someone", 1);
    // The XDG rules accept absolute paths only, so a relative one counts as unset and the folder
    // falls back to .config under HOME.
    EXPECT_EQ(DefaultSettingsFile(), "/home/someone/.config/tovalin/settings.db");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(DefaultSettingsFile(), "/home/someone/.config/tovalin/settings.db");
    // The environment belongs to the whole test program, so it is put back. A variable that was
    // unset before stays unset by the call above.
    if (saved) {
        ::setenv("XDG_CONFIG_HOME", savedValue.c_str(), 1);
    }
    ::setenv("HOME", savedHome.c_str(), 1);
}

} // namespace
} // namespace tovalin
