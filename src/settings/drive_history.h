// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Each drive's history: hourly samples of its attributes (normalised, worst and raw values)
// and of its temperature's range since the sample before, kept by serial number in the
// settings database beside the settings, for a year. A drive that gets another number, or
// comes back after a while, keeps its history.
//
// Tables, readable with `sqlite3 settings.db .dump`:
//   history_drives(id, serial)                  one row per drive ever sampled
//   history_names(drive, id, name)              the attribute names the drive last had
//   history_samples(drive, taken, full, temperature_low, temperature_high, attributes)
//     taken is seconds since 1970 (UTC); attributes is a full row or a change row (see
//     history_codec.h); a full row is written at least once a day.
// Every use opens its own connection, as the settings do, and never writes to a file that is
// not Tovalin's settings database.

#include "history_codec.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tovalin {

struct HistorySample {
    std::int64_t taken = 0; // seconds since 1970, UTC
    // The lowest and highest temperature read since the sample before; none when the drive
    // reports none.
    std::optional<std::int32_t> temperatureLow;
    std::optional<std::int32_t> temperatureHigh;
    std::vector<AttributeSample> attributes; // in the drive's table order
};

struct DriveHistoryRead {
    std::vector<HistorySample> samples; // oldest first
    std::map<std::int32_t, std::string> names;
    // Stored rows that could not be read back, with the change rows that built on them.
    int damagedRows = 0;
};

// One sample to store: see DriveHistory::add.
struct HistoryEntry {
    std::string serial;
    HistorySample sample;
    std::map<std::int32_t, std::string> names;
    std::int64_t minimumGap = 0;
};

// The history cannot be used: the file is locked, damaged, read-only or some other program's.
class HistoryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class DriveHistory {
public:
    static constexpr std::int64_t kSampleInterval = 3600;
    static constexpr std::int64_t kKeptFor = 366LL * 24 * 3600;
    static constexpr std::int64_t kFullRowInterval = 24LL * 3600;

    explicit DriveHistory(std::filesystem::path settingsFile);

    // Stores `sample` for the drive with `serial`, unless its newest stored sample was taken
    // less than `minimumGap` seconds before it. Samples older than a year are dropped.
    // Returns whether it was stored; throws HistoryError.
    bool add(std::string_view serial, const HistorySample& sample,
             const std::map<std::int32_t, std::string>& names, std::int64_t minimumGap);
    // Stores several samples in one transaction (all or none), in order; for each, whether it
    // was stored.
    std::vector<bool> add(const std::vector<HistoryEntry>& entries);
    // The drive's samples taken from `from` to `to` (both included); none for a drive never
    // sampled or a file without a history. Throws HistoryError.
    DriveHistoryRead read(std::string_view serial, std::int64_t from, std::int64_t to) const;
    // The serial numbers of every drive with a history.
    std::vector<std::string> serials() const;

    const std::filesystem::path& file() const { return m_file; }

private:
    std::filesystem::path m_file;
};

} // namespace tovalin
