// SPDX-License-Identifier: GPL-3.0-or-later
// Disks that come and go while the monitor runs move the numbers of the others. Under the
// monitoring engine with the real settings file: a read of another disk than its row's is never
// shown, alerted on or stored, and once the drives are detected again the rows are the disks
// there are, in their order, each showing its own disk.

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
    QTest::addColumn<bool>("byHealthCheck"); // the health check meets the change first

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
    };
    const Case cases[] = {
        {"a disk removed in the middle", {kA, kB, kC}, {kA, kC}},
        {"a disk added before the others", {kA, kB}, {hot, kA, kB}},
        {"a disk back at another number", {kA, kB, kC}, {kB, kC, Renamed(kA, "sdd")}},
        {"twins swapped", {twin1, twin2}, {Renamed(twin2, "sda"), Renamed(twin1, "sdb")}},
        {"the first of twins without serial numbers removed", {bare1, bare2}, {bare2}},
    };
    for (const Case& c : cases) {
        for (const bool byHealthCheck : {false, true}) {
            QTest::addRow("%s, %s", c.name, byHealthCheck ? "health check" : "poll")
                << c.before << c.after << byHealthCheck;
        }
    }
}

void RenumberedDrivesTest::noReadIsShownUnderAnotherDisksRow()
{
    QFETCH(Table, before);
    QFETCH(Table, after);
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
    rig.engine().pausePoll(); // the test's polls are the only ones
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
    // The rows change only as the drives are detected again, which may be done already.
    CheckRowsShowOnlyTheirOwn(rig, rebound.count() > 0 ? after : before,
                              "while the drives were detected again");
    if (QTest::currentTestFailed()) {
        return;
    }
    QVERIFY(rebound.count() > 0 || rebound.wait(5000));
    // Nothing a disk without a row said before the drives were detected again was kept.
    QVERIFY(rig.history->waitIdle(5s));
    for (const RigDrive& drive : after) {
        const bool rowless = std::none_of(before.begin(), before.end(), [&](const RigDrive& d) {
            return d.serial == drive.serial && d.model == drive.model;
        });
        if (rowless) {
            QVERIFY2(!HasStored(rig, *drive.serial), "a disk without a row has a history");
        }
    }
    QVERIFY(rig.poll() && rig.healthCheck());

    // The rows are the disks there are now, in their order, each bound to its own.
    CheckRowsShowOnlyTheirOwn(rig, after, "after the drives were detected again");
    if (QTest::currentTestFailed()) {
        return;
    }
    const MonitorContext& context = rig.engine().context();
    for (int row = 0; row < context.rows.size(); ++row) {
        const RigDrive& own = after[static_cast<std::size_t>(row)];
        QCOMPARE(context.rows.row(row).driveNumber, row);
        QCOMPARE(context.rows.row(row).temp, std::to_string(own.temperature));
        QCOMPARE(context.drive(row).binding.serial, *own.serial);
        QCOMPARE(context.drive(row).binding.deviceName, own.deviceName);
    }
    QVERIFY(rig.user.popups.empty());
    QVERIFY(rig.user.mails.empty());
    QVERIFY(rig.historyProblems.empty());
}

QTEST_GUILESS_MAIN(RenumberedDrivesTest)
#include "renumbered_drives_test.moc"
