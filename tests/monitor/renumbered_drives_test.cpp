// SPDX-License-Identifier: GPL-3.0-or-later
// Disks that come and go while the monitor runs move the numbers of the others. Under the
// monitoring engine with the real settings file: a read of another disk than its row's is never
// shown, alerted on or stored, and once the drives are detected again every row shows its own
// disk, or nothing when its disk is gone.

#include "settings/alert_action.h"
#include "settings/drive_history.h"
#include "settings/settings_layout.h"
#include "support/monitor_rig.h"

#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <map>

using namespace tovalin;
using namespace tovalin::testing;
using namespace std::chrono_literals;

namespace {

using Table = std::vector<RigDrive>;

// Every disk has a count of reallocated sectors, so its reads store media counts.
RigDrive Disk(const std::string& model, const std::string& serial, const std::string& name,
              int temperature)
{
    return {model, temperature, {{5, false, 100, 100, 0, 0}}, serial, name};
}

const RigDrive kA = Disk("ALPHA", "SA", "sda", 30);
const RigDrive kB = Disk("BRAVO", "SB", "sdb", 40);
const RigDrive kC = Disk("CHARLIE", "SC", "sdc", 50);

RigDrive Renamed(RigDrive drive, const std::string& name)
{
    drive.deviceName = name;
    return drive;
}

// The rows' own disks are `table`, in row order.
void CheckRowsShowOnlyTheirOwn(MonitorRig& rig, const Table& table, const char* when)
{
    const DriveListModel& rows = rig.engine().driveList();
    QCOMPARE(rows.size(), static_cast<int>(table.size()));
    for (int row = 0; row < rows.size(); ++row) {
        const std::string own = std::to_string(table[static_cast<std::size_t>(row)].temperature);
        const std::string& shown = rows.row(row).temp;
        if (shown != own && shown != "0") {
            QFAIL(qPrintable(QString("%1: row %2 shows %3 °C, not its own disk's %4")
                                 .arg(when)
                                 .arg(row)
                                 .arg(QString::fromStdString(shown), QString::fromStdString(own))));
        }
    }
}

bool HasStored(MonitorRig& rig, const std::string& serial)
{
    const auto serials = DriveHistory(rig.settingsFile.file()).serials();
    return std::find(serials.begin(), serials.end(), serial) != serials.end() ||
           rig.settings().OpenKey(layout::MediaCountsKey(serial), false);
}

} // namespace

class RenumberedDrivesTest : public QObject {
    Q_OBJECT

private slots:
    void noReadIsShownUnderAnotherDisksRow_data();
    void noReadIsShownUnderAnotherDisksRow();
};

void RenumberedDrivesTest::noReadIsShownUnderAnotherDisksRow_data()
{
    QTest::addColumn<Table>("before");
    QTest::addColumn<Table>("after");
    QTest::addColumn<std::vector<int>>("numbers"); // each row's drive number after; -1: gone
    QTest::addColumn<bool>("byHealthCheck");       // the health check meets the change first

    const RigDrive hot = Disk("NEWCOMER", "SN", "hda", 60);
    const RigDrive twin1 = Disk("TWIN", "S1", "sda", 30);
    const RigDrive twin2 = Disk("TWIN", "S2", "sdb", 32);
    // Disks that give no serial number: only the kernel's names tell them apart.
    const RigDrive bare1 = Disk("BARE", "", "sda", 30);
    const RigDrive bare2 = Disk("BARE", "", "sdb", 50);
    struct Case {
        const char* name;
        Table before;
        Table after;
        std::vector<int> numbers;
    };
    const Case cases[] = {
        {"a disk removed in the middle", {kA, kB, kC}, {kA, kC}, {0, -1, 1}},
        {"a disk added before the others", {kA, kB}, {hot, kA, kB}, {1, 2}},
        {"a disk back at another number", {kA, kB, kC}, {kB, kC, Renamed(kA, "sdd")}, {2, 0, 1}},
        {"twins swapped", {twin1, twin2}, {Renamed(twin2, "sda"), Renamed(twin1, "sdb")}, {1, 0}},
        {"the first of twins without serial numbers removed", {bare1, bare2}, {bare2}, {-1, 0}},
    };
    for (const Case& c : cases) {
        for (const bool byHealthCheck : {false, true}) {
            QTest::addRow("%s, %s", c.name, byHealthCheck ? "health check" : "poll")
                << c.before << c.after << c.numbers << byHealthCheck;
        }
    }
}

void RenumberedDrivesTest::noReadIsShownUnderAnotherDisksRow()
{
    QFETCH(Table, before);
    QFETCH(Table, after);
    QFETCH(std::vector<int>, numbers);
    QFETCH(bool, byHealthCheck);

    MonitorRig rig;
    rig.setDrives(before);
    // A limit just above each model's own temperatures: a hotter disk shown in its place would
    // alarm.
    std::map<std::string, int> limits;
    for (const RigDrive& drive : before) {
        limits[drive.model] = std::max(limits[drive.model], drive.temperature + 5);
    }
    for (const auto& [model, limit] : limits) {
        rig.writeDriveSetting(model, std::string(layout::TemperatureLimit), limit);
        rig.writeDriveSetting(model, std::string(layout::TemperatureAction),
                              std::string(kActionShowMessage));
    }
    rig.startUp();
    for (int row = 0; row < rig.engine().driveList().size(); ++row) {
        rig.engine().driveList().setWatched(row, true);
    }
    QVERIFY(rig.poll());
    for (int row = 0; row < static_cast<int>(before.size()); ++row) {
        QCOMPARE(rig.engine().driveList().row(row).temp,
                 std::to_string(before[static_cast<std::size_t>(row)].temperature));
    }

    rig.setDrives(after);
    QSignalSpy rebound(&rig.engine(), &MonitorEngine::drivesRebound);
    QVERIFY(byHealthCheck ? rig.healthCheck() : rig.poll());
    CheckRowsShowOnlyTheirOwn(rig, before, "before the drives were detected again");
    if (QTest::currentTestFailed()) {
        return;
    }
    QVERIFY(rebound.count() > 0 || rebound.wait(5000));
    QVERIFY(rig.poll() && rig.healthCheck());

    CheckRowsShowOnlyTheirOwn(rig, before, "after the drives were detected again");
    if (QTest::currentTestFailed()) {
        return;
    }
    std::vector<int> bound;
    for (int row = 0; row < rig.engine().driveList().size(); ++row) {
        bound.push_back(rig.engine().driveList().row(row).driveNumber);
        const bool gone = numbers[static_cast<std::size_t>(row)] < 0;
        QCOMPARE(rig.engine().driveList().row(row).temp,
                 gone ? std::string("0")
                      : std::to_string(before[static_cast<std::size_t>(row)].temperature));
    }
    QCOMPARE(bound, numbers);
    QVERIFY(rig.user.popups.empty());
    QVERIFY(rig.user.mails.empty());
    QVERIFY(rig.history->waitIdle(5s));
    for (const RigDrive& drive : after) {
        const bool rowless = std::none_of(before.begin(), before.end(), [&](const RigDrive& d) {
            return d.serial == drive.serial && d.model == drive.model;
        });
        if (rowless) {
            QVERIFY2(!HasStored(rig, *drive.serial), "a disk without a row has a history");
        }
    }
    QVERIFY(rig.historyProblems.empty());
}

QTEST_GUILESS_MAIN(RenumberedDrivesTest)
#include "renumbered_drives_test.moc"
