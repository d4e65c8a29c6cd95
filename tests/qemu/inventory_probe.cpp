// SPDX-License-Identifier: GPL-3.0-or-later
// The monitor on this machine's own drives, without a window, assembled from the same parts the
// program uses: a first start-up (detection, then the default settings, which make every listed
// drive a watched one), then a second start-up as on the next log-in, its first poll and one
// health check. The drive list after each step, the commands the poll and the health check
// sent to each drive, and everything the monitor told the user go to standard output as JSON.
// The QEMU guest test runs it as root (straight to the devices) and as an ordinary user
// (through tovalin-helper); --wake-sleeping turns "Don't wake sleeping drives" off first.
//
// --idle-run SECONDS instead runs the second start-up's poll for that long with the kernel's
// I/O counts of the disks (sysfs) and prints its timeline: for each poll cycle, when it
// started, the counts the monitor saw and the commands each drive was sent. The idle read
// interval is --idle-interval-seconds (20 unless given): the preference holds 1 minute and the
// monitor's clock runs that much faster than the real one. --keep-idle-disks-awake turns "Let
// idle disks spin down" off; --without-disk-activity gives the monitor no I/O counts at all, as
// it was before it could tell idle disks (both read every disk at every poll). The file
// idle-run-started appears in WORK_DIR when the run begins, for whoever wants to use a disk
// during it.
//
// Usage: tovalin-inventory-probe WORK_DIR [--helper-launcher PROGRAM] [--wake-sleeping]
//                                [--idle-run SECONDS [--idle-interval-seconds SECONDS]
//                                 [--keep-idle-disks-awake] [--without-disk-activity]]

#include "monitor/monitor_engine.h"
#include "platform/linux/machine_drives.h"
#include "platform/linux/sysfs_disk_activity.h"
#include "settings/settings_layout.h"
#include "settings/sqlite_settings.h"
#include "support/command_log.h"
#include "support/drive_states.h"
#include "support/started_engine.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <ctime>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sys/resource.h>

namespace {

using nlohmann::json;
using namespace tovalin;
using namespace tovalin::testing;

// What the monitor said, in order, by the way it said it.
struct Told {
    json desktop = json::array();
    json dialogs = json::array();
    json mail = json::array();
    json helper = json::array();
};

class ToldDesktop final : public DesktopMessages {
public:
    explicit ToldDesktop(Told& told) : m_told(told) {}
    void DesktopMessage(const std::string& message, const std::string& header) override
    {
        m_told.desktop.push_back({header, message});
    }

private:
    Told& m_told;
};

class ToldDialogs final : public UserDialogs {
public:
    explicit ToldDialogs(Told& told) : m_told(told) {}
    bool confirmShutdown(const std::string& question) override
    {
        m_told.dialogs.push_back(question);
        return false;
    }
    void showMessage(const std::string& text) override { m_told.dialogs.push_back(text); }
    void reportError(const std::string& text) override { m_told.dialogs.push_back(text); }

private:
    Told& m_told;
};

class ToldMail final : public MailAlerts {
public:
    explicit ToldMail(Told& told) : m_told(told) {}
    void StartMail(const std::string& subject, const std::string& body) override
    {
        m_told.mail.push_back({subject, body});
    }

private:
    Told& m_told;
};

class NoTrayIcons final : public TrayIcons {
public:
    void TaryReNew(bool) override {}
};

// The guest has no logind: the monitor is never allowed to power it off.
class NoPower final : public SystemPower {
public:
    Permission mayShutDown(bool) override { return Permission::No; }
    bool requestShutdown(bool, bool) override { return false; }
};

json Rows(const DriveListModel& rows)
{
    json out = json::array();
    for (int i = 0; i < rows.rowCount(); ++i) {
        const DriveRow& row = rows.row(i);
        out.push_back({{"DriveNumber", row.driveNumber},
                       {"Model", row.caption},
                       {"Capacity", row.capacity},
                       {"Temp", row.temp},
                       {"Status", row.status},
                       {"Watched", row.watched}});
    }
    return out;
}

// Runs the event loop until `signal` or two minutes, whichever comes first; false on time-out.
template <typename Signal> bool WaitFor(MonitorEngine& engine, Signal signal)
{
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    bool arrived = false;
    QObject::connect(&engine, signal, &loop, [&] {
        arrived = true;
        loop.quit();
    });
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(std::chrono::minutes(2));
    loop.exec();
    return arrived;
}

// The samples of the disks' activity the monitor takes at a poll tick, and the CPU time taking
// them cost. The monitor samples on its own thread only.
class RecordedActivity final : public DiskActivity {
public:
    DiskActivitySample sample(int driveNumber) override
    {
        if (!m_tick) {
            m_tick = MonitorClock::now();
        }
        const double before = threadCpuSeconds();
        DiskActivitySample sample = m_sysfs.sample(driveNumber);
        m_cpuSeconds += threadCpuSeconds() - before;
        m_samples[driveNumber] = sample;
        return sample;
    }

    // The tick of the cycle being recorded and what it saw; a new cycle starts after.
    std::optional<MonitorClock::time_point> takeTick() { return std::exchange(m_tick, {}); }
    std::map<int, DiskActivitySample> takeSamples() { return std::exchange(m_samples, {}); }
    double cpuSeconds() const { return m_cpuSeconds; }

private:
    static double threadCpuSeconds()
    {
        timespec now{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
    }

    SysfsDiskActivity m_sysfs;
    std::optional<MonitorClock::time_point> m_tick;
    std::map<int, DiskActivitySample> m_samples;
    double m_cpuSeconds = 0;
};

double ProcessCpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::string RotationName(Rotation rotation)
{
    switch (rotation) {
    case Rotation::Rotating:
        return "rotating";
    case Rotation::NonRotating:
        return "non-rotating";
    case Rotation::Unknown:
        break;
    }
    return "unknown";
}

struct IdleRun {
    std::chrono::seconds length{0};
    std::chrono::seconds interval{20};
    bool letIdleDisksSpinDown = true;
    bool withDiskActivity = true;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    std::optional<std::string> launcher;
    bool wakeSleeping = false;
    IdleRun idle;
    const auto seconds = [&args](qsizetype i) {
        bool number = false;
        const int value = args[i].toInt(&number);
        return std::chrono::seconds(number && value > 0 ? value : 0);
    };
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == "--helper-launcher" && i + 1 < args.size()) {
            launcher = args[++i].toStdString();
        } else if (args[i] == "--wake-sleeping") {
            wakeSleeping = true;
        } else if (args[i] == "--idle-run" && i + 1 < args.size()) {
            idle.length = seconds(++i);
        } else if (args[i] == "--idle-interval-seconds" && i + 1 < args.size()) {
            idle.interval = seconds(++i);
        } else if (args[i] == "--keep-idle-disks-awake") {
            idle.letIdleDisksSpinDown = false;
        } else if (args[i] == "--without-disk-activity") {
            idle.withDiskActivity = false;
        } else {
            args.clear();
        }
    }
    if (args.isEmpty() || idle.interval.count() == 0) {
        std::cerr << "Usage: tovalin-inventory-probe WORK_DIR [--helper-launcher PROGRAM] "
                     "[--wake-sleeping] [--idle-run SECONDS [--idle-interval-seconds SECONDS] "
                     "[--keep-idle-disks-awake] [--without-disk-activity]]\n";
        return 2;
    }
    const std::filesystem::path work = args[0].toStdString();

    Told told;
    HelperLaunch launch;
    if (launcher) {
        launch.launcher = *launcher;
    }
    const DriveSources sources =
        MachineDrives(launcher ? DriveRoute::ThroughHelper : DriveRoute::Automatic, launch,
                      [&told](const std::string& reason) { told.helper.push_back(reason); });
    const auto commands = std::make_shared<CommandLog>(*sources.drives);
    SqliteSettings settings(work / "settings.db", [&told](const std::string& problem) {
        told.dialogs.push_back(problem);
    });
    ToldDesktop desktop(told);
    ToldDialogs dialogs(told);
    ToldMail mail(told);
    NoTrayIcons tray;
    NoPower power;
    const auto activity = std::make_shared<RecordedActivity>();
    const auto startedEngine = [&](bool withActivity) {
        MonitorPlatform platform{commands, *sources.models, *sources.disks, power, *sources.count};
        if (withActivity) {
            // One minute of the monitor's clock passes in one idle interval of the real one.
            const auto start = MonitorClock::now();
            const double speed = 60.0 / static_cast<double>(idle.interval.count());
            platform.activity = activity;
            platform.clock = [start, speed] {
                return start + std::chrono::duration_cast<MonitorClock::duration>(
                                   (MonitorClock::now() - start) * speed);
            };
        }
        auto engine =
            std::make_unique<MonitorEngine>(settings, MonitorServices{desktop, dialogs, mail, tray},
                                            std::move(platform), work / "Tovalin.log");
        engine->startUp();
        WaitForStartUp(*engine, std::chrono::minutes(5)); // the rows show what came back
        return engine;
    };

    if (wakeSleeping) {
        const auto store = settings.open();
        store->OpenKey(layout::SettingsKey, true);
        store->WriteInteger(layout::DontWakeSleepingDrives, 0);
    }
    // The commands each drive was sent since the last call, by drive number.
    const auto sent = [&commands](MonitorEngine& engine) {
        json byDrive = json::object();
        for (int n = 0; n < static_cast<int>(engine.context().drives.size()); ++n) {
            byDrive[std::to_string(n)] = commands->commandsOf(n);
        }
        commands->clear();
        return byDrive;
    };

    json out;
    {
        const auto first = startedEngine(false);
        first->writeDefaultSettings();
        WaitFor(*first, &MonitorEngine::defaultSettingsWritten, false, std::chrono::minutes(5));
        first->stop();
        out["Detected"] = Rows(first->driveList());
        out["DriveNames"] = DriveNamesOf(first->context());
    }
    if (idle.length.count() > 0) {
        {
            const auto store = settings.open();
            store->OpenKey(layout::SettingsKey, true);
            store->WriteInteger(layout::LetIdleDisksSpinDown, idle.letIdleDisksSpinDown ? 1 : 0);
            store->WriteInteger(layout::IdleReadMinutes, 1);
        }
        const auto start = MonitorClock::now();
        const auto engine = startedEngine(idle.withDiskActivity);
        // Start-up's detection read every drive; the polls follow.
        commands->clear();
        const double cpuBefore = ProcessCpuSeconds();
        std::ofstream(work / "idle-run-started").flush();
        const auto since = [start](MonitorClock::time_point at) {
            return std::chrono::duration<double>(at - start).count();
        };
        json polls = json::array();
        json rotation = json::object();
        QObject::connect(engine.get(), &MonitorEngine::pollCycleFinished, [&] {
            // Without the I/O counts, no tick is seen: the cycle's end stands for it.
            const auto tick = activity->takeTick().value_or(MonitorClock::now());
            json io = json::object();
            for (const auto& [n, sample] : activity->takeSamples()) {
                io[std::to_string(n)] = sample.completedIo ? json(*sample.completedIo) : json();
                rotation[std::to_string(n)] = RotationName(sample.rotation);
            }
            polls.push_back({{"At", since(tick)}, {"Io", io}, {"Commands", sent(*engine)}});
        });
        QEventLoop loop;
        QTimer::singleShot(idle.length, &loop, &QEventLoop::quit);
        loop.exec();
        engine->stop();
        out["IdleRun"] = {{"Seconds", idle.length.count()},
                          {"IntervalSeconds", idle.interval.count()},
                          {"LetIdleDisksSpinDown", idle.letIdleDisksSpinDown},
                          {"WithDiskActivity", idle.withDiskActivity},
                          {"PollSeconds", MonitorEngine::kPollIntervalMs / 1000.0},
                          {"Rotation", rotation},
                          {"Polls", polls},
                          {"SkippedTicks", engine->skippedPollTicks()},
                          {"CpuSeconds", ProcessCpuSeconds() - cpuBefore},
                          {"ActivityCpuSeconds", activity->cpuSeconds()}};
        out["Dialogs"] = told.dialogs;
        out["Helper"] = told.helper;
        std::cout << out.dump(2) << "\n";
        return 0;
    }
    const auto engine = startedEngine(false);
    out["Restarted"] = Rows(engine->driveList());
    commands->clear();
    // Start-up starts the poll; its first cycle ends one interval later.
    out["PollFinished"] = WaitFor(*engine, &MonitorEngine::pollCycleFinished);
    out["Polled"] = Rows(engine->driveList());
    out["PollCommands"] = sent(*engine);
    engine->tmr2Timer();
    out["HealthCheckFinished"] = WaitFor(*engine, &MonitorEngine::healthCheckFinished);
    out["Checked"] = Rows(engine->driveList());
    out["HealthCheckCommands"] = sent(*engine);
    engine->stop();
    out["Desktop"] = told.desktop;
    out["Dialogs"] = told.dialogs;
    out["Mail"] = told.mail;
    out["Helper"] = told.helper;
    std::cout << out.dump(2) << "\n";
    return 0;
}
