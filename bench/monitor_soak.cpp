// SPDX-License-Identifier: GPL-3.0-or-later
// The engine polling replayed drives for a while (60 s and 2 drives unless told otherwise):
// CPU time, peak memory, and the longest time the event loop was held, measured by a 10 ms
// probe timer. Before that, the CPU of one poll cycle alone, from cycles run back to back. The
// drives are the recorded corpus drives in name order, taken again from the first when more are
// asked for than were recorded.
//
// Usage: monitor_soak [SECONDS [DRIVES]]

#include "event_loop_probe.h"
#include "support/monitor_rig.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <cstdio>

using namespace tovalin;

namespace {

std::vector<std::filesystem::path> RecordedDriveFolders()
{
    std::vector<std::filesystem::path> folders;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(TOVALIN_FIXTURES) / "ata")) {
        if (entry.is_directory()) {
            folders.push_back(entry.path());
        }
    }
    std::sort(folders.begin(), folders.end());
    return folders;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const int driveCount = argc > 2 ? std::max(std::atoi(argv[2]), 1) : 2;

    testing::MonitorRig rig;
    const auto folders = RecordedDriveFolders();
    for (int n = 0; n < driveCount; ++n) {
        const auto& folder = folders[static_cast<std::size_t>(n) % folders.size()];
        rig.drives->drive(n).devices[0] = RecordedSectors::load(folder);
        // A model text of its own, so each drive is watched and checked as itself.
        const std::string model = folder.filename().string() + " #" + std::to_string(n);
        rig.models.models[n] = model;
        rig.sizes.sizes[n] = 500'107'862'016;
        // Watched, with a limit it stays below: the poll does the temperature check's work.
        rig.writeDriveSetting(model, "Temperature", 90);
        rig.writeDriveSetting(model, "Temperature Celcius", "Send mail");
    }
    rig.startUp();

    constexpr int kMeasuredCycles = 100;
    rig.engine().pausePoll();
    const ProcessUsage beforeCycles = ProcessUsage::now();
    for (int i = 0; i < kMeasuredCycles; ++i) {
        rig.poll();
    }
    const double cycleCpuMs =
        1000.0 * (ProcessUsage::now().cpuSeconds - beforeCycles.cpuSeconds) / kMeasuredCycles;
    rig.engine().resumePoll();

    int cycles = 0;
    QObject::connect(&rig.engine(), &MonitorEngine::pollCycleFinished, [&] { ++cycles; });

    const ProcessUsage before = ProcessUsage::now();
    const EventLoopProbe probe;
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();

    const ProcessUsage after = ProcessUsage::now();
    const double cpu = after.cpuSeconds - before.cpuSeconds;
    std::printf("%d replayed drives: %.2f ms CPU per poll cycle (%d cycles back to back); "
                "polled for %d s: %d cycles, %.3f s CPU (%.2f%%), peak RSS %ld KiB, event loop "
                "held at most %lld ms\n",
                driveCount, cycleCpuMs, kMeasuredCycles, seconds, cycles, cpu,
                100.0 * cpu / seconds, after.peakKiB,
                static_cast<long long>(probe.longestHoldMs()));
    return 0;
}
