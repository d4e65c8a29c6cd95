// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The settings in one SQLite database. Every handle opens its own connection and closes it
// when it goes, so a write is visible to the next reader at once, in this process or
// another. The database runs in WAL mode with a busy time-out, so two threads or two
// processes writing at once both get through.
//
// Layout, readable with `sqlite3 settings.db .dump`:
//   keys(path)                       one row per key, e.g. '\SOFTWARE\Quaren corporation\...'
//   key_values(key, name, type, data) type 'REG_SZ' (data is text) or 'REG_DWORD' (integer)
// Key and value names compare without regard to ASCII case. Inside a key name, '%' and '\'
// are stored as %25 and %5C, so a backslash in a model text never makes a nested key.
//
// A file at the path that is damaged, or that is some other program's database, is reported
// through the problem callback and is never written, overwritten or deleted: the handles
// then behave as an empty store that keeps nothing. A problem is reported once for as long as
// it lasts: again only after a handle could use the file, or when the problem changes.

#include "settings_store.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

namespace tovalin {

// 'TvSt': marks a database as Tovalin's settings.
inline constexpr std::int64_t kSettingsApplicationId = 0x54765374;

class SqliteSettings final : public SettingsStores {
public:
    using ProblemReport = std::function<void(const std::string& problem)>;

    explicit SqliteSettings(std::filesystem::path file, ProblemReport report = {});

    std::unique_ptr<SettingsStore> open() override;

    const std::filesystem::path& file() const { return m_file; }
    // The last problem met with the file, or empty.
    std::string problem() const;

private:
    void reportProblem(const std::string& problem);

    std::filesystem::path m_file;
    ProblemReport m_report;
    mutable std::mutex m_mutex;
    std::string m_problem;
    std::string m_reportedInSpell;
};

// $XDG_CONFIG_HOME/tovalin/settings.db, or ~/.config/tovalin/settings.db when that is unset
// or not an absolute path.
std::filesystem::path DefaultSettingsFile();

// The value of $XDG_CONFIG_HOME, or ~/.config.
std::filesystem::path ConfigHome();

} // namespace tovalin
