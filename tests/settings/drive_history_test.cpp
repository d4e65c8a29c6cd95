// SPDX-License-Identifier: GPL-3.0-or-later
// Drives' history on real SQLite files: hourly samples stored as full and change rows, read
// back whole, pruned to a year, and never written into a file that is not ours.

#include "settings/drive_history.h"
#include "settings/sqlite_connection.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace tovalin {
namespace {

using testing::TempFolder;

constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 24 * kHour;
// Not on a full hour or day (20:26:40 UTC), so hours in these tests count from the first sample
// and not from midnight.
constexpr std::int64_t kStart = 1'780'000'000; // a time in 2026

// A drive of three attributes whose hours and written data move and whose pending count
// grows from day 3 on.
HistorySample sampleAt(std::int64_t hour)
{
    // The pending count is 0 up to hour 71, 8 at hour 72 and 16 at hour 73. The third raw value
    // starts 65,536 below 2^47 and passes it at hour 1, so it needs far more than 32 bits. Low
    // temperatures stay within 30 to 34 and high ones within 35 to 41, so low is always below
    // high.
    HistorySample sample;
    sample.taken = kStart + hour * kHour;
    sample.temperatureLow = 30 + static_cast<int>(hour % 5);
    sample.temperatureHigh = 35 + static_cast<int>(hour % 7);
    sample.attributes = {{9, 95, 95, 12000 + hour},
                         {197, 100, 100, hour >= 72 ? (hour - 71) * 8 : 0},
                         {241, 100, 100, 0x7FFF'FFFF'0000LL + hour * 1'000'000}};
    return sample;
}

const std::map<std::int32_t, std::string> kNames = {
    {9, "Power-On Hours"}, {197, "Current Pending Sector Count"}, {241, "Total LBAs Written"}};

class History : public ::testing::Test {
protected:
    std::filesystem::path file() const { return m_folder / "settings.db"; }
    TempFolder m_folder;
};

TEST(HistoryRows, FullAndChangeRowsRebuildEverySample)
{
    const std::vector<AttributeSample> before = {{1, 100, 99, 5}, {194, 60, 40, 0x0032'0014'0024}};
    struct Case {
        const char* what;
        std::vector<AttributeSample> now;
    };
    // The falling values need changes with a sign, such as 5 to 2. From 5 to INT64_MIN the
    // difference does not fit into 64 bits, so it has to wrap on writing and wrap back on reading.
    const Case cases[] = {
        {"nothing changed", before},
        {"a raw value grew", {{1, 100, 99, 6}, {194, 60, 40, 0x0032'0014'0024}}},
        {"a raw value fell, values moved", {{1, 98, 97, 2}, {194, 61, 40, 0x0032'0014'0020}}},
        {"extremes wrap", {{1, 253, 1, INT64_MIN}, {194, 0, 0, INT64_MAX}}},
    };
    for (const Case& c : cases) {
        std::vector<AttributeSample> state;
        // A full row needs no earlier state and fills the empty list; the change row is then
        // applied on top of it.
        ApplyRow(EncodeFullRow(before), true, state);
        ASSERT_EQ(state, before) << c.what;
        const std::string change = EncodeChangeRow(before, c.now);
        ApplyRow(change, false, state);
        EXPECT_EQ(state, c.now) << c.what;
        if (c.now == before) {
            EXPECT_TRUE(change.empty()) << "an unchanged sample takes no bytes";
        }
    }
}

TEST(HistoryRows, DamagedRowIsRefusedAndStateKept)
{
    const std::vector<AttributeSample> before = {{5, 100, 100, 63}, {197, 100, 100, 529}};
    const std::string full = EncodeFullRow(before);
    const std::string change = EncodeChangeRow(before, {{5, 100, 100, 70}, {197, 100, 100, 529}});
    struct Case {
        const char* what;
        std::string row;
        bool full;
    };
    // Numbers are stored in groups of seven bits, lowest first, and a set top bit says that
    // another byte follows. A row ending in 0x80 therefore stops inside a number. Ten bytes are
    // enough for 64 bits, so an eleventh is refused. In the last case 0x40 is shifted by 28 bits,
    // which gives 2^34.
    const Case cases[] = {
        {"cut in the middle of a number", full.substr(0, full.size() - 1) + "\x80", true},
        {"a change of an attribute the drive lacks",
         EncodeChangeRow({{9, 1, 1, 1}}, {{9, 1, 1, 2}}), false},
        {"a number of eleven bytes", std::string(10, '\xFF') + "\x01", true},
        {"a value beyond 32 bits",
         EncodeFullRow({{1, 1, 1, 1}}).replace(0, 1, "\x80\x80\x80\x80\x40"), true},
    };
    for (const Case& c : cases) {
        std::vector<AttributeSample> state = before;
        EXPECT_THROW(ApplyRow(c.row, c.full, state), HistoryDataError) << c.what;
        // A row is applied whole or not at all: the caller's state must survive a throw, even if
        // the damage comes late in the row.
        EXPECT_EQ(state, before) << c.what;
    }
    std::vector<AttributeSample> state = before;
    ApplyRow(change, false, state);
    EXPECT_EQ(state[0].raw, 70);
}

TEST_F(History, HourlySamplesReadBackAcrossFullRowsAndPrune)
{
    DriveHistory history(file());
    // Ten days, hourly, with the start-up rule that a sample within the hour stands.
    for (std::int64_t hour = 0; hour < 10 * 24; ++hour) {
        // Samples exactly 3600 seconds apart are both stored; only a smaller distance is refused.
        ASSERT_TRUE(history.add("WD-WCAS1234", sampleAt(hour), kNames, kHour));
        EXPECT_FALSE(history.add("WD-WCAS1234", sampleAt(hour), kNames, kHour))
            << "a second sample within the hour is not stored";
    }
    // Older than the first drive's last sample, yet stored: the hour is counted for each drive
    // separately.
    ASSERT_TRUE(history.add("S2X9J1", sampleAt(5), {}, kHour)); // another drive

    const DriveHistoryRead all = history.read("WD-WCAS1234", kStart, kStart + 10 * kDay);
    ASSERT_EQ(all.samples.size(), 240u);
    EXPECT_EQ(all.damagedRows, 0);
    for (std::int64_t hour = 0; hour < 240; ++hour) {
        const HistorySample& got = all.samples[static_cast<std::size_t>(hour)];
        const HistorySample want = sampleAt(hour);
        ASSERT_EQ(got.attributes, want.attributes) << "hour " << hour;
        ASSERT_EQ(got.taken, want.taken);
        ASSERT_EQ(got.temperatureLow, want.temperatureLow);
        ASSERT_EQ(got.temperatureHigh, want.temperatureHigh);
    }
    EXPECT_EQ(all.names, kNames);

    // A window that starts between full rows is rebuilt from the full row before it.
    const DriveHistoryRead week =
        history.read("WD-WCAS1234", kStart + 3 * kDay + 5 * kHour, kStart + 3 * kDay + 7 * kHour);
    // Hours 77, 78 and 79: both ends of the window belong to it.
    ASSERT_EQ(week.samples.size(), 3u);
    EXPECT_EQ(week.samples.front().attributes, sampleAt(3 * 24 + 5).attributes);
    EXPECT_EQ(history.serials(), (std::vector<std::string>{"S2X9J1", "WD-WCAS1234"}));
    EXPECT_TRUE(history.read("NEVER-SEEN", 0, kStart * 2).samples.empty());

    // A year and a day later the old samples go; the full row the kept ones build on stays.
    const std::int64_t later = 366 + 5;
    // Adding is what prunes. This sample is taken on day 371, more than a year after all the
    // others.
    ASSERT_TRUE(history.add("WD-WCAS1234", sampleAt(later * 24), kNames, kHour));
    const DriveHistoryRead pruned = history.read("WD-WCAS1234", 0, kStart * 2);
    ASSERT_FALSE(pruned.samples.empty());
    // 371 - 367 = 4, so nothing from before day 4 may remain. The bound is looser than a year
    // because the full row under the oldest kept sample may itself be older.
    EXPECT_GE(pruned.samples.front().taken, kStart + (later - 367) * kDay);
    EXPECT_EQ(pruned.samples.back().attributes, sampleAt(later * 24).attributes);
    EXPECT_TRUE(history.read("S2X9J1", 0, kStart * 2).samples.empty())
        << "another drive's old samples are pruned too";
}

TEST_F(History, DamagedRowLosesOnlyTheSamplesBuiltOnIt)
{
    DriveHistory history(file());
    for (std::int64_t hour = 0; hour < 30; ++hour) {
        history.add("Z1", sampleAt(hour), kNames, kHour);
    }
    {
        SqliteConnection db(file().string());
        // The single byte 0x80 announces a following byte that never comes, so the row cannot be
        // decoded. Z1 is the only drive in the file, so the time alone picks one row.
        db.prepare("UPDATE history_samples SET attributes = x'80' WHERE taken = ?1")
            .bind(1, kStart + 3 * kHour)
            .run();
    }
    const DriveHistoryRead read = history.read("Z1", kStart, kStart + 30 * kHour);
    // Hours 3 to 23 build on the damaged row; the full row of hour 24 starts again.
    EXPECT_EQ(read.damagedRows, 21);
    // 30 samples less the 21 lost ones: hours 0 to 2 and 24 to 29. Index 3 is therefore hour 24.
    ASSERT_EQ(read.samples.size(), 9u);
    EXPECT_EQ(read.samples[2].attributes, sampleAt(2).attributes);
    EXPECT_EQ(read.samples[3].attributes, sampleAt(24).attributes);
}

TEST_F(History, ForeignDatabaseIsNeverWritten)
{
    {
        SqliteConnection db(file().string());
        db.execute("CREATE TABLE photos (name TEXT)");
    }
    const std::string before = testing::ReadFileBytes(file());
    // Constructing on a foreign database does not throw; the refusal comes with the first add or
    // read.
    DriveHistory history(file());
    EXPECT_THROW(history.add("Z1", sampleAt(0), kNames, kHour), HistoryError);
    EXPECT_THROW(history.read("Z1", 0, kStart), HistoryError);
    EXPECT_EQ(testing::ReadFileBytes(file()), before);
    // A missing file is no error for a read, unlike a foreign one: it simply has no samples.
    EXPECT_TRUE(DriveHistory(m_folder / "missing.db").read("Z1", 0, kStart).samples.empty());
}

} // namespace
} // namespace tovalin
