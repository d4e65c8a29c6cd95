// SPDX-License-Identifier: GPL-3.0-or-later
// The monitor on this machine's drives while disks are attached and detached, assembled as the
// program assembles it, with the disks' udev announcements: its start-up, then every detection
// the announcements bring. After start-up and after each detection, once the poll that follows
// has read the drives, the rows go to WORK_DIR/rows-K.json (K = 0, 1, ...): each row's number,
// model text and temperature, the disk it is bound to and the disk its last read reached, and
// the milliseconds from the last announcement to the rows bound anew. Runs until WORK_DIR/stop
// appears.
//
// Usage: tovalin-hot-plug-probe WORK_DIR

#include "monitor/monitor_engine.h"
#include "platform/linux/machine_drives.h"
#include "platform/linux/udev_disk_events.h"
#include "settings/sqlite_settings.h"

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>

namespace {

using nlohmann::json;
using namespace tovalin;
using Clock = std::chrono::steady_clock;

// The monitor tells the user nothing here but what goes to standard error.
class ToStandardError final : public DesktopMessages,
                              public UserDialogs,
                              public MailAlerts,
                              public TrayIcons {
public:
    void DesktopMessage(const std::string& message, const std::string&) override
    {
        std::cerr << "pop-up: " << message << "\n";
    }
    bool confirmShutdown(const std::string&) override { return false; }
    void showMessage(const std::string& text) override { std::cerr << "message: " << text << "\n"; }
    void reportError(const std::string& text) override { std::cerr << "error: " << text << "\n"; }
    void StartMail(const std::string& subject, const std::string&) override
    {
        std::cerr << "mail: " << subject << "\n";
    }
    void TaryReNew(bool) override {}
};

class NoPower final : public SystemPower {
public:
    Permission mayShutDown(bool) override { return Permission::No; }
    bool requestShutdown(bool, bool) override { return false; }
};

json Rows(const MonitorContext& context)
{
    json out = json::array();
    for (int i = 0; i < context.rows.size(); ++i) {
        const DriveRow& row = context.rows.row(i);
        json entry = {{"DriveNumber", row.driveNumber}, {"Model", row.caption}, {"Temp", row.temp}};
        if (context.knowsDrive(row.driveNumber)) {
            const DriveState& state = context.drive(row.driveNumber);
            entry["BoundSerial"] = state.binding.serial;
            entry["BoundDevice"] = state.binding.deviceName;
            if (state.lastResult) {
                entry["ReadSerial"] = state.lastResult->SerialNumber;
                entry["ReadDevice"] = state.lastResult->DeviceName;
            }
        }
        out.push_back(entry);
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::cerr << "Usage: tovalin-hot-plug-probe WORK_DIR\n";
        return 2;
    }
    const std::filesystem::path work = argv[1];
    ToStandardError user;
    NoPower power;
    const DriveSources sources =
        MachineDrives(DriveRoute::Automatic, HelperLaunch{},
                      [](const std::string& reason) { std::cerr << "helper: " << reason << "\n"; });
    SqliteSettings settings(work / "settings.db", [](const std::string& problem) {
        std::cerr << "settings: " << problem << "\n";
    });
    MonitorEngine engine(
        settings, MonitorServices{user, user, user, user},
        MonitorPlatform{sources.drives, sources.models, sources.disks, power, sources.count},
        work / "Tovalin.log");
    UdevDiskEvents events;
    std::optional<Clock::time_point> announced;
    std::optional<double> toRowsMs;
    QObject::connect(&events, &DiskEvents::wholeDisksChanged, &engine,
                     &MonitorEngine::wholeDisksChanged);
    QObject::connect(&events, &DiskEvents::wholeDisksChanged, [&] { announced = Clock::now(); });

    int snapshot = 0;
    bool due = false;
    const auto bound = [&] {
        due = true;
        toRowsMs =
            announced
                ? std::optional(
                      std::chrono::duration<double, std::milli>(Clock::now() - *announced).count())
                : std::nullopt;
    };
    QObject::connect(&engine, &MonitorEngine::startUpFinished, bound);
    QObject::connect(&engine, &MonitorEngine::drivesRebound, bound);
    QObject::connect(&engine, &MonitorEngine::pollCycleFinished, [&] {
        if (!due || engine.redetecting()) {
            return;
        }
        due = false;
        const json out = {{"Rows", Rows(engine.context())},
                          {"Listening", events.listening()},
                          {"AnnouncementToRowsMs", toRowsMs ? json(*toRowsMs) : json()}};
        const auto file = work / ("rows-" + std::to_string(snapshot++) + ".json");
        std::ofstream(file.string() + ".partial") << out.dump(2) << "\n";
        std::filesystem::rename(file.string() + ".partial", file);
    });
    QTimer stop;
    QObject::connect(&stop, &QTimer::timeout, [&] {
        if (std::filesystem::exists(work / "stop")) {
            app.quit();
        }
    });
    stop.start(200);
    engine.startUp();
    return app.exec();
}
