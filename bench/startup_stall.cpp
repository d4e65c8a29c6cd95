// SPDX-License-Identifier: GPL-3.0-or-later
// The window's start-up with three recorded drives read through the helper's real request loop
// in a child process, started by a launcher that first waits (the user reading the password
// prompt) and whose drive 1 never answers (the helper gives its read up after its time limit):
// the longest single event the window thread handled and the longest time its event loop was
// held (a 10 ms probe timer, against the same probe on an idle loop first: a busy or virtual
// machine holds any loop now and then), from the window's creation until the start-up and the
// default settings are done and a few polls have run; and when the window was shown, its first
// row came and the start-up finished. Before the drives were read on workers the window thread
// was held for the whole start-up.
//
// Usage: startup_stall [PROMPT_MS [HELPER_LIMIT_MS [first]]]   (QT_QPA_PLATFORM=offscreen or a
// display; "first": the settings file is made by this start, as at the program's first start)

#include "event_loop_probe.h"
#include "monitor/monitor_engine.h"
#include "platform/linux/helper_process.h"
#include "platform/linux/kernel_disk_size.h"
#include "platform/linux/xdg_autostart.h"
#include "platform/recorded/replayed_drives.h"
#include "settings/settings_layout.h"
#include "settings/sqlite_settings.h"
#include "support/door_drives.h"
#include "support/scripted_user.h"
#include "support/temp_folder.h"
#include "ui/drive_page_reads.h"
#include "ui/main_form.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace tovalin;
using namespace tovalin::testing;

namespace {

// Times every event the window thread handles: the longest one is the longest the program's
// own work held the thread, whatever else the machine was doing meanwhile.
class TimedApplication final : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (QThread::currentThread() != thread()) {
            return QApplication::notify(receiver, event);
        }
        QElapsedTimer timer;
        timer.start();
        ++m_depth;
        const bool handled = QApplication::notify(receiver, event);
        if (--m_depth == 0) {
            m_longestNs = std::max(m_longestNs, timer.nsecsElapsed());
        }
        return handled;
    }

    qint64 longestEventMs() const { return m_longestNs / 1'000'000; }

private:
    int m_depth = 0;
    qint64 m_longestNs = 0;
};

// The longest hold of an event loop that does nothing but probe for `ms`: what the machine
// itself costs the window thread.
qint64 IdleHoldMs(int ms)
{
    const EventLoopProbe probe;
    QTimer::singleShot(ms, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    return probe.longestHoldMs();
}

} // namespace

int main(int argc, char** argv)
{
    TimedApplication app(argc, argv);
    const qint64 idleHoldMs = IdleHoldMs(5000);
    const int promptMs = argc > 1 ? std::atoi(argv[1]) : 3000;
    const int helperLimitMs = argc > 2 ? std::atoi(argv[2]) : 4000;
    const bool firstStart = argc > 3 && std::string(argv[3]) == "first";

    const std::filesystem::path fixtures = std::filesystem::path(TOVALIN_FIXTURES) / "ata";
    const std::vector<std::filesystem::path> folders = {
        fixtures / "WDC_WD5000AAKS--00TMA0-12.01C01", fixtures / "SAMSUNG_HS122JC",
        fixtures / "WDC_WD20EARS-00MVWB0"};
    auto local = std::make_shared<ReplayedDrives>(folders);
    // The launcher takes its time, as pkexec does while the user reads the prompt.
    TempFolder folder;
    const std::filesystem::path launcher = folder / "slow-launcher";
    std::ofstream(launcher) << "#!/bin/sh\nsleep " << promptMs / 1000.0 << "\nexec \"$@\"\n";
    std::filesystem::permissions(launcher, std::filesystem::perms::owner_all);
    std::vector<std::string> command{launcher.string(), TOVALIN_HELPER_REPLAY,        "--hang", "1",
                                     "--limit-ms",      std::to_string(helperLimitMs)};
    for (const auto& recorded : folders) {
        command.push_back(recorded.string());
    }
    auto process = std::make_shared<HelperProcess>(
        command, std::chrono::minutes(5), std::chrono::seconds(30),
        [](const std::string& reason) { std::fprintf(stderr, "helper: %s\n", reason.c_str()); });
    auto drives = std::make_shared<testing::DrivesThroughDoor>(*process, *local->drives());
    auto disks = std::make_shared<KernelDiskSizes>(drives->door());

    SqliteSettings settings(folder / "settings.db");
    if (!firstStart) {
        // An earlier start made the settings file: making it costs the first start alone.
        settings.open()->OpenKey(layout::SettingsKey, true);
    }
    ScriptedUser user;
    ScriptedPower power;
    MonitorEngine engine(settings, user.services(),
                         MonitorPlatform(drives, local, disks, power, local),
                         folder / "Tovalin.log");
    XdgAutostartEntry loginStart(folder / "config", "/usr/bin/tovalin");
    DrivePageReads reads(drives, disks);
    TMainForm form(MainFormParts{engine, settings, loginStart, reads, [] {}, [] {},
                                 [](const std::string&) {}});

    const EventLoopProbe probe;
    QElapsedTimer clock;
    clock.start();
    qint64 shownMs = -1;
    qint64 firstRowMs = -1;
    qint64 startedMs = -1;
    QObject::connect(&engine.driveList(), &DriveListModel::rowsInserted, [&] {
        if (firstRowMs < 0) {
            firstRowMs = clock.elapsed();
        }
    });
    QObject::connect(&engine, &MonitorEngine::startUpFinished,
                     [&] { startedMs = clock.elapsed(); });
    QObject::connect(&engine, &MonitorEngine::defaultSettingsWritten, [&] {
        // A few polls more, with drive 1 still not answering.
        QTimer::singleShot(3 * MonitorEngine::kPollIntervalMs, &app,
                           [] { QCoreApplication::exit(0); });
    });
    form.FormCreate();
    form.show();
    shownMs = clock.elapsed();
    app.exec();

    std::printf(
        "%s start-up through a helper whose prompt takes %d ms, drive 1 hanging (helper "
        "limit %d ms): window shown at %lld ms, first row at %lld ms, start-up finished "
        "at %lld ms, %d rows; longest event on the window thread %lld ms; event loop "
        "held at most %lld ms (%lld ms not waiting for a processor), against %lld ms "
        "for an idle loop on this machine\n",
        firstStart ? "first" : "later", promptMs, helperLimitMs, static_cast<long long>(shownMs),
        static_cast<long long>(firstRowMs), static_cast<long long>(startedMs),
        engine.driveList().size(), static_cast<long long>(app.longestEventMs()),
        static_cast<long long>(probe.longestHoldMs()),
        static_cast<long long>(probe.longestOwnHoldMs()), static_cast<long long>(idleHoldMs));
    return 0;
}
