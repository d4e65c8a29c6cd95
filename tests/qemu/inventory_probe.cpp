// The monitor on this machine's own drives, without a window, assembled from the same parts the
// program uses: a first start-up (detection, then the default settings, which make every listed
// drive a watched one), then a second start-up as on the next log-in, its first poll and one
// health check. The drive list after each step, the commands the poll and the health check
// sent to each drive, and everything the monitor told the user go to standard output as JSON.
// The QEMU guest test runs it as root (straight to the devices) and as an ordinary user
// (through tovalin-helper); --wake-sleeping turns "Don't wake sleeping drives" off first.
//
// Usage: tovalin-inventory-probe WORK_DIR [--helper-launcher PROGRAM] [--wake-sleeping]

#include "monitor/monitor_engine.h"
#include "platform/fake/command_log.h"
#include "platform/linux/machine_drives.h"
#include "settings/settings_layout.h"
#include "settings/sqlite_settings.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <iostream>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using namespace tovalin;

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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    std::optional<std::string> launcher;
    bool wakeSleeping = false;
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == "--helper-launcher" && i + 1 < args.size()) {
            launcher = args[++i].toStdString();
        } else if (args[i] == "--wake-sleeping") {
            wakeSleeping = true;
        } else {
            args.clear();
        }
    }
    if (args.isEmpty()) {
        std::cerr << "Usage: tovalin-inventory-probe WORK_DIR [--helper-launcher PROGRAM] "
                     "[--wake-sleeping]\n";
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
    const auto startedEngine = [&] {
        auto engine = std::make_unique<MonitorEngine>(
            settings, MonitorServices{desktop, dialogs, mail, tray},
            MonitorPlatform{commands, *sources.models, *sources.disks, power, *sources.count},
            work / "Tovalin.log");
        engine->startUp();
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
        for (int n = 0; n < static_cast<int>(engine.context().DriveNames.size()); ++n) {
            byDrive[std::to_string(n)] = commands->commandsOf(n);
        }
        commands->clear();
        return byDrive;
    };

    json out;
    {
        const auto first = startedEngine();
        first->writeDefaultSettings();
        first->stop();
        out["Detected"] = Rows(first->driveList());
        out["DriveNames"] = first->context().DriveNames;
    }
    const auto engine = startedEngine();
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
