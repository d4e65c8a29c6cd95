// SPDX-License-Identifier: GPL-3.0-or-later
// CPU of the temperature graph: the chart's own one-second timer run for a while with the page
// shown and with it hidden, then the cost of one tick and one repaint measured in bulk, early
// and after a long run. Figures only; nothing is asserted.
//
//     graph_cpu [seconds per phase, default 60]
// Runs on the platform Qt picks (QT_QPA_PLATFORM=offscreen, or a display such as Xvfb).

#include "cpu_seconds.h"
#include "monitor/drive_list_model.h"
#include "ui/performance_page.h"
#include "ui/strip_chart.h"

#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace tovalin;

namespace {

double WallSeconds()
{
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// Runs the event loop for `seconds` while the poll changes the temperatures every 2 s.
void RunFor(QApplication& app, DriveListModel& rows, int seconds, const char* what)
{
    int ticks = 0;
    StripChart* chart = nullptr;
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* found = qobject_cast<StripChart*>(widget)) {
            chart = found;
        }
    }
    const auto counted = QObject::connect(chart, &StripChart::updated, [&ticks] { ++ticks; });
    QTimer poll;
    int step = 0;
    QObject::connect(&poll, &QTimer::timeout, [&rows, &step] {
        ++step;
        rows.setTemp(0, std::to_string(35 + step % 10));
        rows.setTemp(1, std::to_string(45 + step % 7));
    });
    poll.start(2000);
    const double cpu = CpuSeconds();
    const double wall = WallSeconds();
    QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    app.exec();
    const double used = CpuSeconds() - cpu;
    const double elapsed = WallSeconds() - wall;
    QObject::disconnect(counted);
    std::printf("%-34s %3d ticks in %5.1f s: %7.2f ms CPU, %.4f %% of one core\n", what, ticks,
                elapsed, used * 1000, 100 * used / elapsed);
}

// CPU per call of `work`, over `count` calls.
template <typename Work> double MicrosecondsEach(int count, Work work)
{
    const double cpu = CpuSeconds();
    for (int i = 0; i < count; ++i) {
        work();
    }
    return (CpuSeconds() - cpu) * 1e6 / count;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;

    DriveListModel rows;
    rows.addRow({0, "WDC WD10EZEX-08WN4A0", "931 GB", "38", "OK", true});
    rows.addRow({1, "ST500DM002-1BD142", "465 GB", "47", "OK", true});
    PerformancePage page(rows);
    page.LoadPerformance();
    std::printf("platform %s, chart %dx%d\n", qPrintable(QApplication::platformName()),
                page.chart()->width(), page.chart()->height());

    page.show();
    RunFor(app, rows, seconds, "page shown, timer ticking:");
    page.hide();
    RunFor(app, rows, seconds, "page hidden, timer ticking:");

    page.chart()->setRunning(false);
    const double hiddenEarly = MicrosecondsEach(100000, [&page] { page.tick(); });
    for (int i = 0; i < 1000000; ++i) {
        page.tick(); // more than eleven days of ticks
    }
    const double hiddenLate = MicrosecondsEach(100000, [&page] { page.tick(); });
    page.show();
    app.processEvents();
    const double shown = MicrosecondsEach(2000, [&page] {
        page.tick();
        page.chart()->repaint(); // the paint a tick asks for, at once
    });
    std::printf("hidden tick: %.3f us (after 1.2 million more ticks: %.3f us)\n", hiddenEarly,
                hiddenLate);
    std::printf("shown tick with its repaint: %.1f us\n", shown);
    return 0;
}
