// SPDX-License-Identifier: GPL-3.0-or-later
// A year of hourly history for 24 drives, stored as the program stores it: the size it takes
// in the settings database, the CPU of one hourly sample of every drive, and the time to read
// one drive's year back, as the history window does when it opens.
//
// Usage: history_year [FOLDER]   (default: a folder under /tmp, removed afterwards)

#include "cpu_seconds.h"
#include "monitor/history_sampler.h"
#include "settings/drive_history.h"
#include "settings/sqlite_connection.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>

using namespace tovalin;

namespace {

constexpr int kDrives = 24;
constexpr int kHours = 366 * 24;

// A desktop disk's 18 attributes: hours, temperature, data written and read and a few error
// rates move; the rest stand still, as on the recorded drives.
TSmartResult driveAt(int drive, int hour, std::mt19937& random)
{
    TSmartResult result;
    result.SerialNumber = "BENCH-" + std::to_string(drive);
    const int ids[] = {1, 3, 4, 5, 7, 9, 10, 12, 184, 187, 188, 190, 194, 197, 198, 199, 241, 242};
    result.AttributeCount = 18;
    for (int slot = 0; slot < 18; ++slot) {
        const auto s = static_cast<std::size_t>(slot);
        result.AttrId[s] = ids[slot];
        result.AttrName[s] = "Attribute " + std::to_string(ids[slot]);
        result.AttrCurrent[s] = 100;
        result.AttrWorst[s] = 100;
    }
    result.AttrRaw[0] = random() % 200'000'000; // a raw read error rate that jumps about
    result.AttrRaw[4] = random() % 100'000'000; // so does the seek error rate
    result.AttrRaw[5] = 20'000 + hour;          // power-on hours
    result.AttrRaw[11] = result.AttrRaw[12] = 30 + static_cast<int>(random() % 12);
    result.AttrRaw[16] = 9'000'000'000LL + hour * 4'000'000LL; // LBAs written
    result.AttrRaw[17] = 7'000'000'000LL + hour * 9'000'000LL; // LBAs read
    result.Temperature = static_cast<int>(result.AttrRaw[12]);
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path folder =
        argc > 1 ? std::filesystem::path(argv[1])
                 : std::filesystem::temp_directory_path() / "tovalin-history-bench";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "settings.db";
    DriveHistory history(file);
    std::mt19937 random(7);
    const std::int64_t start = 1'780'000'000;
    double hourlyCpu = 0;
    const auto began = std::chrono::steady_clock::now();
    for (int hour = 0; hour < kHours; ++hour) {
        const double before = CpuSeconds();
        std::vector<HistoryEntry> entries;
        for (int drive = 0; drive < kDrives; ++drive) {
            const TSmartResult result = driveAt(drive, hour, random);
            HistorySample sample = HistorySampleOf(result, start + hour * 3600LL);
            sample.temperatureLow = result.Temperature - 2;
            sample.temperatureHigh = result.Temperature + 3;
            entries.push_back({result.SerialNumber, std::move(sample), {}, 0});
        }
        history.add(entries);
        if (hour >= kHours - 100) {
            hourlyCpu += CpuSeconds() - before;
        }
    }
    const double fillSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::int64_t pages = 0, pageSize = 0;
    {
        SqliteConnection db(file.string());
        db.execute("PRAGMA wal_checkpoint(TRUNCATE); VACUUM");
        auto count = db.prepare("PRAGMA page_count");
        count.step();
        pages = count.integerColumn(0);
        auto size = db.prepare("PRAGMA page_size");
        size.step();
        pageSize = size.integerColumn(0);
    }
    const auto readBegan = std::chrono::steady_clock::now();
    const double readCpuBefore = CpuSeconds();
    const DriveHistoryRead year = history.read("BENCH-3", start, start + kHours * 3600LL);
    const double readCpu = CpuSeconds() - readCpuBefore;
    const double readSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - readBegan).count();

    std::printf("drives %d, hourly samples each %d (filled in %.0f s)\n", kDrives, kHours,
                fillSeconds);
    std::printf("settings database after a year: %.1f MiB (%.0f bytes per sample)\n",
                pages * pageSize / 1048576.0,
                static_cast<double>(pages * pageSize) / (kDrives * kHours));
    std::printf("CPU of one hourly sample of all %d drives: %.2f ms (mean of the last 100)\n",
                kDrives, hourlyCpu * 1000 / 100);
    std::printf("one drive's year read back: %zu samples in %.1f ms (CPU %.1f ms)\n",
                year.samples.size(), readSeconds * 1000, readCpu * 1000);
    if (argc <= 1) {
        std::filesystem::remove_all(folder);
    }
    return year.samples.size() == kHours ? 0 : 1;
}
