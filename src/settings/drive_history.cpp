// SPDX-License-Identifier: GPL-3.0-or-later
#include "drive_history.h"

#include "drive/latin1.h"
#include "sqlite_connection.h"
#include "sqlite_settings.h"

#include <memory>
#include <unistd.h>

namespace tovalin {

namespace {

// Keeps samples of drive attributes over time in tables inside the settings database. A sample is
// stored as a full row or as a change row against the sample before it, so readRows starts at a
// full row and rebuilds forward. add has SqliteSettings make or check the file, then runs storeOne
// for every entry in one transaction; full rows also trigger pruning. read and serials give an
// empty result when the file or its tables are missing. Serials and names are converted from
// Latin-1 to UTF-8 on the way in and back on the way out.
constexpr int kBusyTimeoutMs = 5000;

// Safe to run on every add, as existing tables are left alone. The key (drive, taken) allows one
// sample per drive and time and keeps a drive's rows in time order. A NULL temperature means the
// sample had none.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS history_drives (
    id INTEGER PRIMARY KEY,
    serial TEXT NOT NULL UNIQUE
);
CREATE TABLE IF NOT EXISTS history_names (
    drive INTEGER NOT NULL REFERENCES history_drives (id),
    id INTEGER NOT NULL,
    name TEXT NOT NULL,
    PRIMARY KEY (drive, id)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS history_samples (
    drive INTEGER NOT NULL REFERENCES history_drives (id),
    taken INTEGER NOT NULL,
    full INTEGER NOT NULL,
    temperature_low INTEGER,
    temperature_high INTEGER,
    attributes BLOB NOT NULL,
    PRIMARY KEY (drive, taken)
) WITHOUT ROWID;
)sql";

// Gives 0 when the query has no row, so callers cannot tell that from a stored 0.
std::int64_t firstNumber(SqliteConnection& db, std::string_view sql)
{
    auto query = db.prepare(sql);
    return query.step() ? query.integerColumn(0) : 0;
}

bool hasHistoryTables(SqliteConnection& db)
{
    // One table stands for all three, since they are created in the same transaction.
    return firstNumber(db, "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND "
                           "name = 'history_samples'") != 0;
}

// A connection to the settings file, which must be Tovalin's.
std::unique_ptr<SqliteConnection> openChecked(const std::filesystem::path& file, bool forWriting)
{
    try {
        auto mode = SqliteConnection::Mode::ReadWriteCreate;
        if (!forWriting && ::access(file.c_str(), W_OK) != 0) {
            mode = SqliteConnection::Mode::ReadOnlyImmutable; // a folder or file we cannot write
        }
        auto db = std::make_unique<SqliteConnection>(file.string(), mode);
        // Set before the first query, so that one too waits up to five seconds for another
        // connection's lock.
        db->execute("PRAGMA busy_timeout = " + std::to_string(kBusyTimeoutMs));
        if (firstNumber(*db, "PRAGMA application_id") != kSettingsApplicationId) {
            throw HistoryError("\"" + file.string() + "\" is not a Tovalin settings database");
        }
        return db;
    } catch (const SqliteError& e) {
        throw HistoryError("Cannot use the drive history in \"" + file.string() +
                           "\": " + e.what());
    }
}

// Runs `work` as all or nothing: any exception, also one from COMMIT, leads to a rollback and is
// thrown on.
template <typename Work> void inTransaction(SqliteConnection& db, Work work)
{
    // IMMEDIATE takes the write lock at the start. A transaction that began by reading could fail
    // later, when its first write finds another writer active.
    db.execute("BEGIN IMMEDIATE");
    try {
        work();
        db.execute("COMMIT");
    } catch (...) {
        try {
            db.execute("ROLLBACK");
        } catch (...) {
            // The first error is the one to report.
        }
        throw;
    }
}

std::optional<std::int64_t> driveId(SqliteConnection& db, std::string_view serial)
{
    auto query = db.prepare("SELECT id FROM history_drives WHERE serial = ?1");
    // Must be converted just as storeOne does on insert, or a serial with non-ASCII characters
    // would not be found.
    query.bind(1, Latin1ToUtf8(serial));
    if (!query.step()) {
        return std::nullopt;
    }
    return query.integerColumn(0);
}

std::optional<std::int32_t> optionalInteger(const SqliteStatement& row, int column)
{
    // SQLite reads NULL as the integer 0, which would turn a missing temperature into a real one.
    if (row.columnIsNull(column)) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(row.integerColumn(column));
}

void bindOptional(SqliteStatement& statement, int index, std::optional<std::int32_t> number)
{
    if (number) {
        statement.bind(index, std::int64_t{*number});
    } else {
        statement.bindNull(index);
    }
}

// The drive's samples from its last full row at or before `from` up to `to`, rebuilt; only
// those from `from` on are kept.
DriveHistoryRead readRows(SqliteConnection& db, std::int64_t drive, std::int64_t from,
                          std::int64_t to)
{
    DriveHistoryRead read;
    // Starts at the newest full row at or before `from`, or at `from` if there is none. With full
    // rows at 100 and 200, a change row at 250 and `from` 240, reading starts at 200 so that 250
    // can be rebuilt. Time order matters because each change row builds on the one before.
    auto rows = db.prepare(
        "SELECT taken, full, temperature_low, temperature_high, attributes FROM history_samples "
        "WHERE drive = ?1 AND taken <= ?3 AND taken >= coalesce((SELECT max(taken) FROM "
        "history_samples WHERE drive = ?1 AND full = 1 AND taken <= ?2), ?2) ORDER BY taken");
    rows.bind(1, drive).bind(2, from).bind(3, to);
    std::vector<AttributeSample> state;
    bool known = false; // a full row was read, and no damaged row since
    while (rows.step()) {
        const bool full = rows.integerColumn(1) != 0;
        const bool wanted = rows.integerColumn(0) >= from;
        // A change row without a known base cannot be rebuilt. It counts as damaged only inside
        // the requested range.
        if (!full && !known) {
            read.damagedRows += wanted ? 1 : 0;
            continue;
        }
        try {
            ApplyRow(rows.blobColumn(4), full, state);
            known = true;
        } catch (const HistoryDataError&) {
            // The state may now be wrong, so change rows are passed over until the next full row
            // replaces it.
            known = false;
            read.damagedRows += wanted ? 1 : 0;
            continue;
        }
        if (wanted) {
            // Each sample gets its own copy of `state`, which later rows go on changing.
            read.samples.push_back(
                {rows.integerColumn(0), optionalInteger(rows, 2), optionalInteger(rows, 3), state});
        }
    }
    auto names = db.prepare("SELECT id, name FROM history_names WHERE drive = ?1");
    names.bind(1, drive);
    while (names.step()) {
        read.names[static_cast<std::int32_t>(names.integerColumn(0))] =
            Utf8ToLatin1(names.textColumn(1));
    }
    return read;
}

// Drops what is older than `cutoff`, keeping each drive's full row that later change rows
// build on.
void prune(SqliteConnection& db, std::int64_t cutoff)
{
    auto drives = db.prepare("SELECT id FROM history_drives");
    std::vector<std::int64_t> ids;
    while (drives.step()) {
        ids.push_back(drives.integerColumn(0));
    }
    // A drive sampled within the year keeps the full row its first kept samples build on; a
    // drive not sampled since goes whole.
    auto remove = db.prepare(
        "DELETE FROM history_samples WHERE drive = ?1 AND taken < CASE WHEN EXISTS (SELECT 1 "
        "FROM history_samples WHERE drive = ?1 AND taken >= ?2) THEN coalesce((SELECT "
        "max(taken) FROM history_samples WHERE drive = ?1 AND full = 1 AND taken <= ?2), ?2) "
        "ELSE ?2 END");
    // With cutoff 1000, full rows at 800 and 950 and a sample at 1020, everything before 950 goes.
    // With no sample at 1000 or later, all the drive's rows go.
    for (const std::int64_t id : ids) {
        remove.reset();
        remove.bind(1, id).bind(2, cutoff).run();
    }
    // Names go before the drives they refer to, and both only when no sample is left. storeOne
    // therefore inserts its sample before pruning, or a new drive would be removed here.
    db.execute("DELETE FROM history_names WHERE drive NOT IN (SELECT drive FROM history_samples);"
               "DELETE FROM history_drives WHERE id NOT IN (SELECT drive FROM history_samples)");
}

// Stores one sample, or returns false when it comes too soon. It must run inside a transaction,
// since what it writes depends on the newest row it has just read.
bool storeOne(SqliteConnection& db, const HistoryEntry& entry)
{
    const HistorySample& sample = entry.sample;
    std::optional<std::int64_t> drive = driveId(db, entry.serial);
    if (!drive) {
        db.prepare("INSERT INTO history_drives (serial) VALUES (?1)")
            .bind(1, Latin1ToUtf8(entry.serial))
            .run();
        drive = driveId(db, entry.serial);
    }
    auto newest = db.prepare("SELECT max(taken), (SELECT max(taken) FROM history_samples "
                             "WHERE drive = ?1 AND full = 1) FROM history_samples "
                             "WHERE drive = ?1");
    newest.bind(1, *drive);
    // An aggregate query gives one row even when nothing matches; NULL columns then mean no sample
    // or no full row.
    newest.step();
    // With the newest sample at 1000 and a gap of 600, one at 1500 is turned away and one at 1600
    // is stored. An earlier time gives a negative difference and is also turned away unless the
    // gap is negative enough.
    if (!newest.columnIsNull(0) && sample.taken - newest.integerColumn(0) < entry.minimumGap) {
        return false;
    }
    // A full row once a day, and whenever the drive's attributes are not those of its last
    // row (or that row cannot be read back).
    bool full = newest.columnIsNull(1) ||
                sample.taken - newest.integerColumn(1) >= DriveHistory::kFullRowInterval;
    std::vector<AttributeSample> before;
    if (!full) {
        // Asking for just the newest moment still rebuilds from the last full row, so the result
        // holds complete attributes, or no sample if that row is damaged.
        const DriveHistoryRead last =
            readRows(db, *drive, newest.integerColumn(0), newest.integerColumn(0));
        full = last.samples.empty() ||
               !SameAttributes(last.samples.back().attributes, sample.attributes);
        if (!full) {
            // The change row is encoded against the same state a later read will have rebuilt at
            // this point.
            before = last.samples.back().attributes;
        }
    }
    auto insert = db.prepare("INSERT OR REPLACE INTO history_samples (drive, taken, full, "
                             "temperature_low, temperature_high, attributes) "
                             "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    insert.bind(1, *drive).bind(2, sample.taken).bind(3, std::int64_t{full ? 1 : 0});
    bindOptional(insert, 4, sample.temperatureLow);
    bindOptional(insert, 5, sample.temperatureHigh);
    insert.bindBlob(6, full ? EncodeFullRow(sample.attributes)
                            : EncodeChangeRow(before, sample.attributes));
    insert.run();
    // Names and pruning are tied to full rows, which spares the ordinary change row this work.
    if (full) {
        auto name = db.prepare(
            "INSERT OR REPLACE INTO history_names (drive, id, name) VALUES (?1, ?2, ?3)");
        for (const auto& [id, text] : entry.names) {
            name.reset();
            name.bind(1, *drive).bind(2, std::int64_t{id}).bind(3, Latin1ToUtf8(text));
            name.run();
        }
        prune(db, sample.taken - DriveHistory::kKeptFor);
    }
    return true;
}

} // namespace

DriveHistory::DriveHistory(std::filesystem::path settingsFile) : m_file(std::move(settingsFile)) {}

bool DriveHistory::add(std::string_view serial, const HistorySample& sample,
                       const std::map<std::int32_t, std::string>& names, std::int64_t minimumGap)
{
    return add({HistoryEntry{std::string(serial), sample, names, minimumGap}}).front();
}

// Returns one flag per entry, in the order given; false means the sample came too soon. If storing
// any entry throws, the whole batch is rolled back.
std::vector<bool> DriveHistory::add(const std::vector<HistoryEntry>& entries)
{
    {
        // Made and checked as the settings are: a file that is not ours is never touched.
        SqliteSettings settings(m_file);
        // The enclosing block destroys this store before openChecked makes the connection used for
        // the history.
        const auto store = settings.open();
        if (!store->unavailable().empty()) {
            throw HistoryError(store->unavailable());
        }
    }
    const auto connection = openChecked(m_file, true);
    SqliteConnection& db = *connection;
    std::vector<bool> stored;
    try {
        inTransaction(db, [&] {
            db.execute(kSchema);
            stored.clear();
            for (const HistoryEntry& entry : entries) {
                stored.push_back(storeOne(db, entry));
            }
        });
    } catch (const SqliteError& e) {
        throw HistoryError("Cannot keep the drive history in \"" + m_file.string() +
                           "\": " + e.what());
    }
    return stored;
}

DriveHistoryRead DriveHistory::read(std::string_view serial, std::int64_t from,
                                    std::int64_t to) const
{
    std::error_code error;
    // With an error code passed, a path that cannot be looked up counts as missing and gives an
    // empty history, not an exception.
    if (!std::filesystem::exists(m_file, error)) {
        return {};
    }
    const auto connection = openChecked(m_file, false);
    SqliteConnection& db = *connection;
    try {
        // The file may hold settings alone, as the history tables are first made by add.
        if (!hasHistoryTables(db)) {
            return {};
        }
        const std::optional<std::int64_t> drive = driveId(db, serial);
        return drive ? readRows(db, *drive, from, to) : DriveHistoryRead();
    } catch (const SqliteError& e) {
        throw HistoryError("Cannot read the drive history in \"" + m_file.string() +
                           "\": " + e.what());
    }
}

std::vector<std::string> DriveHistory::serials() const
{
    std::error_code error;
    if (!std::filesystem::exists(m_file, error)) {
        return {};
    }
    const auto connection = openChecked(m_file, false);
    SqliteConnection& db = *connection;
    std::vector<std::string> serials;
    try {
        if (!hasHistoryTables(db)) {
            return {};
        }
        auto query = db.prepare("SELECT serial FROM history_drives ORDER BY serial");
        while (query.step()) {
            serials.push_back(Utf8ToLatin1(query.textColumn(0)));
        }
    } catch (const SqliteError& e) {
        throw HistoryError("Cannot read the drive history in \"" + m_file.string() +
                           "\": " + e.what());
    }
    return serials;
}

} // namespace tovalin
