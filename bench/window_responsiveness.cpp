// SPDX-License-Identifier: GPL-3.0-or-later
// The window clicked through both drives and every page for a while (30 s unless told
// otherwise) while drive 1 takes 3 s for each time it is opened: the longest time the window
// thread's event loop was held (a 10 ms probe timer), CPU time and peak memory.
//
// Usage: window_responsiveness [SECONDS]   (QT_QPA_PLATFORM=offscreen or a display)

#include "event_loop_probe.h"
#include "ui/window_rig.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <thread>

using namespace tovalin;
using namespace tovalin::testing;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;

    WindowRig rig;
    const char* const drives[] = {"WDC_WD5000AAKS--00TMA0-12.01C01", "WDC_WD20EARS-00MVWB0"};
    for (int n = 0; n < 2; ++n) {
        const auto folder = std::filesystem::path(TOVALIN_FIXTURES) / "ata" / drives[n];
        rig.monitor.drives->drive(n).devices[0] = RecordedSectors::load(folder);
        rig.monitor.models.models[n] = drives[n];
        rig.monitor.sizes.sizes[n] = 500'107'862'016;
    }
    rig.monitor.drives->setStepHook([](DriveStep step, int n, int) {
        if (n == 1 && step == DriveStep::Open) {
            std::this_thread::sleep_for(std::chrono::seconds(3));
        }
    });
    TMainForm& form = rig.start();
    rig.monitor.engine().resumePoll();
    form.show();

    // One user step every 250 ms: each drive on each page.
    const TMainForm::Item pages[] = {TMainForm::Infomation,  TMainForm::Monitor,
                                     TMainForm::Setting,     TMainForm::Preference,
                                     TMainForm::Performance, TMainForm::About};
    int step = 0;
    QTimer user;
    user.setInterval(250);
    QObject::connect(&user, &QTimer::timeout, [&] {
        const int page = step / 2 % 6;
        if (step % 2 == 0) {
            rig.click(pages[page]);
        } else {
            rig.select(step / 12 % 2);
        }
        ++step;
    });

    const EventLoopProbe probe;
    user.start();
    // exit(), not quit(): quit() first closes the windows, and the window asks before it closes.
    QTimer::singleShot(seconds * 1000, &app, [] { QCoreApplication::exit(0); });
    app.exec();

    const ProcessUsage usage = ProcessUsage::now();
    const double cpu = usage.cpuSeconds;
    std::printf("%d user steps in %d s with a drive that takes 3 s: event loop held at most %lld "
                "ms, %.3f s CPU, peak RSS %ld KiB, %d page reads still running\n",
                step, seconds, static_cast<long long>(probe.longestHoldMs()), cpu, usage.peakKiB,
                rig.reads->running());
    return 0;
}
