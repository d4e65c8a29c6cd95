// SPDX-License-Identifier: GPL-3.0-or-later
#include "sqlite_settings.h"

#include "drive/latin1.h"
#include "sqlite_connection.h"

#include <QCoreApplication>
#include <QThread>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovalin {

namespace {

// How long a handle waits for another connection's lock before its change fails. The window
// thread must stay responsive, so it waits only a moment; workers may wait longer.
constexpr int kWorkerBusyTimeoutMs = 10000;
constexpr int kWindowBusyTimeoutMs = 200;

// SQLite's primary result codes for a lock held elsewhere and for a file it may not write.
constexpr int kSqliteBusy = 5;
constexpr int kSqliteLocked = 6;
constexpr int kSqliteReadOnly = 8;
constexpr int kSqliteCantOpen = 14;

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS keys (
    path TEXT PRIMARY KEY COLLATE NOCASE
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS key_values (
    key TEXT NOT NULL COLLATE NOCASE,
    name TEXT NOT NULL COLLATE NOCASE,
    type TEXT NOT NULL CHECK (type IN ('REG_SZ', 'REG_DWORD')),
    data NOT NULL,
    PRIMARY KEY (key, name)
) WITHOUT ROWID;
)sql";

// Makes each missing folder of `folder` with owner-only rights.
void makeOwnerOnlyFolders(const std::filesystem::path& folder)
{
    std::filesystem::path partial;
    for (const auto& part : folder) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            throw std::filesystem::filesystem_error(
                "cannot create the folder", partial,
                std::error_code(errno, std::generic_category()));
        }
    }
}

// Takes group and world rights away, by path: a descriptor of our own on the database would
// drop the locks of every SQLite connection in the process when it closed. SQLite gives its
// journal files the rights of the database file.
void makeOwnerOnly(const std::filesystem::path& file)
{
    struct stat info {};
    if (::stat(file.c_str(), &info) == 0 && (info.st_mode & 0077) != 0) {
        ::chmod(file.c_str(), info.st_mode & 0700);
    }
}

bool onWindowThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return application != nullptr && QThread::currentThread() == application->thread();
}

// The store as one connection sees it. Without a connection (the file cannot serve) it
// behaves as an empty store that keeps nothing.
class SqliteSettingsStore final : public SettingsStore {
public:
    SqliteSettingsStore(const std::filesystem::path& file, int busyTimeoutMs,
                        const std::function<void(const std::string&)>& report)
        : m_file(file.string())
    {
        try {
            makeOwnerOnlyFolders(file.parent_path());
            std::error_code error;
            const bool existed = std::filesystem::exists(file, error);
            try {
                m_db.emplace(m_file);
                if (!existed) {
                    makeOwnerOnly(file);
                }
                m_db->execute("PRAGMA busy_timeout = " + std::to_string(busyTimeoutMs));
                prepareSchema();
                makeOwnerOnly(file); // a file of ours that someone opened up
            } catch (const SqliteError& e) {
                if (!existed || (e.code() != kSqliteReadOnly && e.code() != kSqliteCantOpen)) {
                    throw;
                }
                // The journal needs files beside the database, which a folder this user
                // cannot write does not allow: the settings are read as they stand.
                m_db.emplace(m_file, SqliteConnection::Mode::ReadOnlyImmutable);
                m_readOnlyFolder = true;
                if (!identify()) {
                    throw std::runtime_error("it holds no settings yet and cannot be written");
                }
            }
        } catch (const std::exception& e) {
            m_db.reset();
            const auto* sqlite = dynamic_cast<const SqliteError*>(&e);
            m_locked = sqlite != nullptr &&
                       (sqlite->code() == kSqliteBusy || sqlite->code() == kSqliteLocked);
            m_unavailable = "Cannot use the settings file \"" + m_file + "\": " + e.what() +
                            ". Tovalin goes on without settings and leaves the file as it is.";
            report(m_unavailable);
        }
    }

    std::string unavailable() const override { return m_unavailable; }
    bool unavailableForAWhile() const override { return m_locked; }

    bool OpenKey(const KeyPath& path, bool create) override
    {
        if (!m_db) {
            return false;
        }
        std::vector<std::string> names = path.absolute() ? std::vector<std::string>() : m_current;
        names.insert(names.end(), path.names().begin(), path.names().end());
        if (create) {
            createMissingKeys(names);
        } else if (!names.empty() && !keyRowExists(StoredKeyPath(names))) {
            return false;
        }
        m_current = std::move(names);
        return true;
    }

    bool KeyExists(std::string_view name) override { return m_db && keyRowExists(childPath(name)); }

    void CreateKey(std::string_view name) override
    {
        if (m_db) {
            std::vector<std::string> names = m_current;
            names.emplace_back(name);
            createMissingKeys(names);
        }
    }

    void DeleteKey(std::string_view name) override
    {
        if (!m_db) {
            return;
        }
        const std::string path = childPath(name);
        change("Cannot delete the key \"" + KeyPath(m_current).child(name).text() + "\"", [&] {
            // The key itself and everything below it: paths that go on with a backslash.
            for (const char* sql : {"DELETE FROM key_values WHERE key = ?1 OR "
                                    "lower(substr(key, 1, length(?1) + 1)) = lower(?1 || '\\')",
                                    "DELETE FROM keys WHERE path = ?1 OR "
                                    "lower(substr(path, 1, length(?1) + 1)) = lower(?1 || '\\')"}) {
                m_db->prepare(sql).bind(1, path).run();
            }
        });
    }

    bool ValueExists(std::string_view name) override
    {
        if (!m_db) {
            return false;
        }
        auto query = m_db->prepare("SELECT 1 FROM key_values WHERE key = ?1 AND name = ?2");
        return query.bind(1, currentPath()).bind(2, Latin1ToUtf8(name)).step();
    }

    std::string ReadString(std::string_view name) override
    {
        if (!m_db) {
            return {};
        }
        auto query = selectValue(name);
        if (!query.step()) {
            return {};
        }
        if (query.textColumn(0) != "REG_SZ") {
            throw SettingsError(describe(name) + " holds a number, not text");
        }
        return Utf8ToLatin1(query.textColumn(1));
    }

    std::int32_t ReadInteger(std::string_view name) override
    {
        if (!m_db) {
            throw SettingsError(describe(name) + " does not exist: the settings are unavailable");
        }
        auto query = selectValue(name);
        if (!query.step()) {
            throw SettingsError(describe(name) + " does not exist");
        }
        if (query.textColumn(0) != "REG_DWORD" || !query.columnIsInteger(1)) {
            throw SettingsError("Invalid data type for " + describe(name) +
                                ": it holds text, not a number");
        }
        return static_cast<std::int32_t>(query.integerColumn(1));
    }

    void WriteString(std::string_view name, std::string_view text) override
    {
        writeValue(name, "REG_SZ",
                   [&](SqliteStatement& insert) { insert.bind(4, Latin1ToUtf8(text)); });
    }

    void WriteInteger(std::string_view name, std::int32_t number) override
    {
        writeValue(name, "REG_DWORD",
                   [&](SqliteStatement& insert) { insert.bind(4, std::int64_t{number}); });
    }

    void DeleteValue(std::string_view name) override
    {
        if (m_db) {
            change("Cannot delete " + describe(name), [&] {
                m_db->prepare("DELETE FROM key_values WHERE key = ?1 AND name = ?2")
                    .bind(1, currentPath())
                    .bind(2, Latin1ToUtf8(name))
                    .run();
            });
        }
    }

    void CloseKey() override { m_current.clear(); }

private:
    // Whether the file is already Tovalin's settings; an empty database is not, and neither
    // is anything else. Reads only.
    bool identify()
    {
        const auto number = [this](const char* sql) {
            auto query = m_db->prepare(sql);
            return query.step() ? query.integerColumn(0) : 0;
        };
        const std::int64_t applicationId = number("PRAGMA application_id");
        if (applicationId == kSettingsApplicationId) {
            return true;
        }
        // Another program's marks, even on a database that holds no table yet.
        if (applicationId != 0 || number("PRAGMA user_version") != 0 ||
            number("SELECT count(*) FROM sqlite_schema") != 0) {
            throw std::runtime_error("it is not a Tovalin settings database");
        }
        return false;
    }

    // Reads before it writes: a file that is not a SQLite database, or is another program's,
    // fails the read and is left exactly as it was.
    void prepareSchema()
    {
        if (!identify()) {
            transaction([&] {
                if (!identify()) { // another process may have set it up meanwhile
                    m_db->execute("PRAGMA application_id = " +
                                  std::to_string(kSettingsApplicationId));
                }
                m_db->execute(kSchema);
            });
            m_db->execute("PRAGMA journal_mode = WAL");
        }
    }

    // Creates the keys along `names` that do not exist; writes nothing when all do.
    void createMissingKeys(const std::vector<std::string>& names)
    {
        std::vector<std::string> missing;
        std::vector<std::string> partial;
        for (const auto& name : names) {
            partial.push_back(name);
            if (!keyRowExists(StoredKeyPath(partial))) {
                missing.push_back(StoredKeyPath(partial));
            }
        }
        if (!missing.empty()) {
            change("Cannot create the key \"" + KeyPath(names).text() + "\"", [&] {
                for (const auto& path : missing) {
                    insertKey(path);
                }
            });
        }
    }

    // One change in a transaction of its own. A change that cannot be made throws a
    // SettingsError that says what was meant, why it failed and which file it was.
    template <typename Work> void change(const std::string& what, Work work)
    {
        if (m_readOnlyFolder || m_db->readOnly()) {
            throw SettingsError(what + ": " + cannotChange(kSqliteReadOnly));
        }
        try {
            transaction(work);
        } catch (const SqliteError& e) {
            throw SettingsError(what + ": " + cannotChange(e.code()) + " (" + e.what() + ")");
        }
    }

    std::string cannotChange(int code) const
    {
        const std::string file = "the settings file \"" + m_file + "\"";
        if (m_readOnlyFolder) {
            return file + " can only be read: its folder cannot be written";
        }
        if (code == kSqliteReadOnly) {
            return file + " can only be read";
        }
        if (code == kSqliteBusy || code == kSqliteLocked) {
            return file + " is locked by another program; try again later";
        }
        return file + " cannot be changed";
    }

    template <typename Work> void transaction(Work work)
    {
        m_db->execute("BEGIN IMMEDIATE");
        try {
            work();
            m_db->execute("COMMIT");
        } catch (...) {
            try {
                m_db->execute("ROLLBACK");
            } catch (...) {
                // The connection goes with the handle; the first error is the one to report.
            }
            throw;
        }
    }

    void insertKey(const std::string& path)
    {
        if (!path.empty()) {
            m_db->prepare("INSERT OR IGNORE INTO keys (path) VALUES (?1)").bind(1, path).run();
        }
    }

    bool keyRowExists(const std::string& path)
    {
        return path.empty() ||
               m_db->prepare("SELECT 1 FROM keys WHERE path = ?1").bind(1, path).step();
    }

    std::string currentPath() const { return StoredKeyPath(m_current); }
    std::string childPath(std::string_view name) const
    {
        std::vector<std::string> names = m_current;
        names.emplace_back(name);
        return StoredKeyPath(names);
    }

    std::string describe(std::string_view name) const
    {
        return "the value \"" + std::string(name) + "\" in the key \"" + KeyPath(m_current).text() +
               "\"";
    }

    SqliteStatement selectValue(std::string_view name)
    {
        auto query =
            m_db->prepare("SELECT type, data FROM key_values WHERE key = ?1 AND name = ?2");
        query.bind(1, currentPath()).bind(2, Latin1ToUtf8(name));
        return query;
    }

    template <typename BindData>
    void writeValue(std::string_view name, const char* type, BindData bindData)
    {
        if (!m_db) {
            return;
        }
        change("Cannot write " + describe(name), [&] {
            insertKey(currentPath());
            auto insert = m_db->prepare("INSERT OR REPLACE INTO key_values (key, name, type, data) "
                                        "VALUES (?1, ?2, ?3, ?4)");
            insert.bind(1, currentPath()).bind(2, Latin1ToUtf8(name)).bind(3, type);
            bindData(insert);
            insert.run();
        });
    }

    std::string m_file;
    std::optional<SqliteConnection> m_db;
    std::string m_unavailable;
    bool m_locked = false;
    bool m_readOnlyFolder = false;
    std::vector<std::string> m_current;
};

} // namespace

SqliteSettings::SqliteSettings(std::filesystem::path file, ProblemReport report)
    : m_file(std::move(file)), m_report(std::move(report))
{
}

std::unique_ptr<SettingsStore> SqliteSettings::open()
{
    auto store = std::make_unique<SqliteSettingsStore>(
        m_file, onWindowThread() ? kWindowBusyTimeoutMs : kWorkerBusyTimeoutMs,
        [this](const std::string& problem) { reportProblem(problem); });
    if (store->unavailable().empty()) {
        const std::lock_guard lock(m_mutex);
        m_reportedInSpell.clear(); // the spell is over: the next problem is news again
    }
    return store;
}

std::string SqliteSettings::problem() const
{
    const std::lock_guard lock(m_mutex);
    return m_problem;
}

void SqliteSettings::reportProblem(const std::string& problem)
{
    {
        const std::lock_guard lock(m_mutex);
        m_problem = problem;
        // Every use meets the problem again while it lasts (a lock held for a while, a file
        // that cannot serve): the user hears of it once, until the file served again.
        if (problem == m_reportedInSpell) {
            return;
        }
        m_reportedInSpell = problem;
    }
    if (m_report) {
        m_report(problem);
    }
}

std::filesystem::path ConfigHome()
{
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    if (configHome != nullptr && configHome[0] == '/') {
        return configHome;
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        const passwd* user = ::getpwuid(::getuid());
        home = user != nullptr ? user->pw_dir : "/";
    }
    return std::filesystem::path(home) / ".config";
}

std::filesystem::path DefaultSettingsFile()
{
    return ConfigHome() / "tovalin" / "settings.db";
}

} // namespace tovalin
