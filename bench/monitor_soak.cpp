// The engine polling two replayed drives for a while (60 s unless told otherwise): CPU time,
// peak memory, and the longest time the event loop was held, measured by a 10 ms probe timer.
//
// Usage: monitor_soak [SECONDS]

#include "event_loop_probe.h"
#include "support/monitor_rig.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

using namespace tovalin;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;

    testing::MonitorRig rig;
    const char* const drives[] = {"WDC_WD5000AAKS--00TMA0-12.01C01", "SAMSUNG_HS122JC"};
    for (int n = 0; n < 2; ++n) {
        const auto folder = std::filesystem::path(TOVALIN_FIXTURES) / "ata" / drives[n];
        rig.drives->drive(n).devices[0] = RecordedSectors::load(folder);
        rig.models.models[n] = drives[n];
        rig.sizes.sizes[n] = 500'107'862'016;
    }
    rig.writeDriveSetting(drives[0], "Temperature", 60);
    rig.writeDriveSetting(drives[0], "Temperature Celcius", "Send mail");
    rig.startUp();

    int cycles = 0;
    QObject::connect(&rig.engine(), &MonitorEngine::pollCycleFinished, [&] { ++cycles; });

    const EventLoopProbe probe;
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();

    const ProcessUsage usage = ProcessUsage::now();
    const double cpu = usage.cpuSeconds;
    std::printf(
        "polled 2 replayed drives for %d s: %d cycles, %.3f s CPU (%.2f%%), peak RSS %ld KiB, "
        "event loop held at most %lld ms\n",
        seconds, cycles, cpu, 100.0 * cpu / seconds, usage.peakKiB,
        static_cast<long long>(probe.longestHoldMs()));
    return 0;
}
