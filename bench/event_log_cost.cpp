// SPDX-License-Identifier: GPL-3.0-or-later
// The event log at start-up with a large file (200 MiB unless told otherwise): the time to load
// it, the time of two saves of one new record each (a start-up with two drives with a problem
// once saved after each drive; it now saves once, after both), and the peak memory. Run twice:
// the second run finds the file the first one left.
//
// Usage: event_log_cost [MIB [FOLDER]]

#include "cpu_seconds.h"
#include "event_loop_probe.h"
#include "settings/event_log.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace tovalin;

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void WriteLog(const std::filesystem::path& file, std::uintmax_t bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    const std::string line = "[2026-12-15 19:10:35]Failing Now>WDC WD5000AAKS-00TMA0 Raw Read "
                             "Error Rate\r\n";
    for (std::uintmax_t written = 0; written < bytes; written += line.size()) {
        out << line;
    }
}

} // namespace

int main(int argc, char** argv)
{
    const std::uintmax_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 200;
    const std::filesystem::path folder =
        argc > 2 ? std::filesystem::path(argv[2]) : std::filesystem::temp_directory_path();
    const std::filesystem::path file = folder / "event_log_cost.log";
    WriteLog(file, mib << 20);

    for (int run = 1; run <= 2; ++run) {
        EventLog log;
        const auto loadStart = std::chrono::steady_clock::now();
        log.load(file);
        const double load = SecondsSince(loadStart);

        const auto writeStart = std::chrono::steady_clock::now();
        for (int drive = 0; drive < 2; ++drive) {
            log.add("2026-12-15 19:11:00", "Warning", "DRIVE " + std::to_string(drive) + " Spin");
            log.save(file);
        }
        const double writes = SecondsSince(writeStart);
        std::printf("run %d, %llu MiB log: load %.3f s (%zu records), two drives' writes %.3f s, "
                    "file now %llu KiB, peak RSS %ld KiB\n",
                    run, static_cast<unsigned long long>(mib), load, log.records().size(), writes,
                    static_cast<unsigned long long>(std::filesystem::file_size(file) >> 10),
                    ProcessUsage::now().peakKiB);
    }
    std::filesystem::remove(file);
    return 0;
}
