// SPDX-License-Identifier: GPL-3.0-or-later
// Idle disks under the monitoring engine: disks whose I/O count a test moves, drives replayed by
// the recording fake that keeps every command it was sent, and a clock the test moves, so the
// tests see exactly what reached each disk and when.

#include "drive/ata_command.h"
#include "monitor/idle_disk_rule.h"
#include "platform/recorded/recorded_nvme.h"
#include "settings/settings_layout.h"
#include "support/monitor_rig.h"
#include "support/scripted_disk_activity.h"
#include "support/sent_commands.h"

#include <QTest>

using namespace tovalin;
using namespace tovalin::testing;
using namespace std::chrono_literals;

namespace {

// IDENTIFY, SMART READ DATA, READ THRESHOLDS and RETURN STATUS.
const std::vector<std::uint8_t> kRead = {kAtaIdentifyDevice, kAtaSmart, kAtaSmart, kAtaSmart};
const std::vector<std::uint8_t> kAskedThenRead = {kAtaCheckPowerMode, kAtaIdentifyDevice, kAtaSmart,
                                                  kAtaSmart, kAtaSmart};

// A spinning disk 0, an SSD 1 and a spinning disk 2 whose rotation the platform does not say
// (behind USB), all watched; the clock starts at an hour.
struct IdleRig {
    MonitorRig rig;
    std::shared_ptr<ScriptedDiskActivity> activity = std::make_shared<ScriptedDiskActivity>();

    IdleRig()
    {
        rig.setDrive(0, {"SPINNING", 35, {}});
        rig.setDrive(1, {"SSD", 30, {}});
        rig.setDrive(2, {"USB DISK", 33, {}});
        activity->disks[0] = {Rotation::Rotating, 1000};
        activity->disks[1] = {Rotation::NonRotating, 500};
        activity->disks[2] = {Rotation::Unknown, 70};
        rig.activity = activity;
        rig.now = MonitorClock::time_point(1h);
    }
    std::size_t logged() const { return rig.drives->sentCommands().size(); }
    // Polls `times` times, two seconds apart.
    bool poll(int times = 1)
    {
        for (int i = 0; i < times; ++i) {
            rig.now += 2s;
            if (!rig.poll()) {
                return false;
            }
        }
        return true;
    }
};

} // namespace

class IdleDisksTest : public QObject {
    Q_OBJECT

private slots:
    void rule_data();
    void rule();
    void anIdleSpinningDiskIsSentNothingUntilUsedOrDue();
    void preferenceOffSendsTodaysCommands();
    void healthCheckTakesAnIdleDisksLastRead();
    void preferenceIsLoadedAndAWrongValueReported();
};

void IdleDisksTest::rule_data()
{
    QTest::addColumn<bool>("preference");
    QTest::addColumn<int>("rotation");  // Rotation
    QTest::addColumn<int>("countNow");  // -1: cannot be told
    QTest::addColumn<int>("countThen"); // -1: never read
    QTest::addColumn<int>("minutesSince");
    QTest::addColumn<bool>("read");
    const int spinning = int(Rotation::Rotating);
    QTest::newRow("spinning, unused, within the interval")
        << true << spinning << 7 << 7 << 29 << false;
    QTest::newRow("spinning, unused, interval passed") << true << spinning << 7 << 7 << 30 << true;
    QTest::newRow("spinning, used since") << true << spinning << 8 << 7 << 1 << true;
    QTest::newRow("unknown rotation counts as spinning")
        << true << int(Rotation::Unknown) << 7 << 7 << 1 << false;
    QTest::newRow("SSD") << true << int(Rotation::NonRotating) << 7 << 7 << 1 << true;
    QTest::newRow("preference off") << false << spinning << 7 << 7 << 1 << true;
    QTest::newRow("no statistics") << true << spinning << -1 << 7 << 1 << true;
    QTest::newRow("never read") << true << spinning << 7 << -1 << 1 << true;
}

void IdleDisksTest::rule()
{
    QFETCH(bool, preference);
    QFETCH(int, rotation);
    QFETCH(int, countNow);
    QFETCH(int, countThen);
    QFETCH(int, minutesSince);
    QFETCH(bool, read);
    const MonitorClock::time_point then(5h);
    IdleRuleInput input;
    input.letIdleDisksSpinDown = preference;
    input.interval = 30min;
    input.now = {Rotation(rotation),
                 countNow < 0 ? std::nullopt : std::optional<std::uint64_t>(countNow)};
    if (countThen >= 0) {
        input.last = LastRead{then, std::uint64_t(countThen)};
    }
    input.time = then + std::chrono::minutes(minutesSince);
    QCOMPARE(ShouldReadDrive(input), read);
}

void IdleDisksTest::anIdleSpinningDiskIsSentNothingUntilUsedOrDue()
{
    IdleRig idle;
    idle.rig.startUp();
    DriveListModel& rows = idle.rig.engine().driveList();
    std::size_t before = idle.logged();
    QVERIFY(idle.poll()); // the first poll reads every disk: it knows no count yet
    for (int n : {0, 1, 2}) {
        QCOMPARE(CommandsTo(idle.rig, n, before), kAskedThenRead);
    }

    before = idle.logged();
    QVERIFY(idle.poll(100)); // 200 seconds
    QVERIFY(CommandsTo(idle.rig, 0, before).empty());
    QVERIFY(CommandsTo(idle.rig, 2, before).empty());
    QCOMPARE(CommandsTo(idle.rig, 1, before).size(), 100 * kAskedThenRead.size()); // the SSD
    QVERIFY(rows.row(0).idleSince.size() == 5 && rows.row(1).idleSince.empty());
    QCOMPARE(rows.row(0).temp, std::string("35")); // its last temperature stays
    QVERIFY(rows.index(0, DriveListModel::StatusColumn)
                .data(Qt::ToolTipRole)
                .toString()
                .startsWith("Idle since "));

    // Someone reads disk 0: the next poll reads it, as it is awake anyway.
    idle.activity->use(0);
    idle.rig.setTemperature(0, 41);
    before = idle.logged();
    QVERIFY(idle.poll());
    QCOMPARE(CommandsTo(idle.rig, 0, before), kAskedThenRead);
    QCOMPARE(rows.row(0).temp, std::string("41"));
    QVERIFY(rows.row(0).idleSince.empty());

    // Left alone again until the interval has passed since that read: then asked, then read.
    before = idle.logged();
    QVERIFY(idle.poll(899)); // 29 minutes 58 seconds
    QVERIFY(CommandsTo(idle.rig, 0, before).empty());
    QVERIFY(idle.poll());
    QCOMPARE(CommandsTo(idle.rig, 0, before), kAskedThenRead);

    // A disk that went to sleep is asked once per interval, and left asleep.
    idle.rig.drives->drive(0).powerModeCount = 0x00;
    before = idle.logged();
    QVERIFY(idle.poll(900));
    QCOMPARE(CommandsTo(idle.rig, 0, before), std::vector<std::uint8_t>{kAtaCheckPowerMode});
    QVERIFY(rows.row(0).asleep);
}

void IdleDisksTest::preferenceOffSendsTodaysCommands()
{
    IdleRig idle;
    idle.rig.writeSetting(std::string(layout::LetIdleDisksSpinDown), 0);
    idle.rig.startUp();
    QVERIFY(!idle.rig.engine().letsIdleDisksSpinDown());
    const std::size_t before = idle.logged();
    QVERIFY(idle.poll(5));
    for (int n : {0, 1, 2}) {
        std::vector<std::uint8_t> expected;
        for (int i = 0; i < 5; ++i) {
            expected.insert(expected.end(), kAskedThenRead.begin(), kAskedThenRead.end());
        }
        QCOMPARE(CommandsTo(idle.rig, n, before), expected);
    }
    QCOMPARE(idle.activity->asked, 0); // off asks the platform nothing either
    // Switched on from the preferences page: from the next poll on.
    idle.rig.engine().setIdleDisks(true, 20min);
    QVERIFY(idle.poll());
    const std::size_t later = idle.logged();
    QVERIFY(idle.poll(10));
    QVERIFY(CommandsTo(idle.rig, 0, later).empty());
}

// The health check does not wake an idle disk: its last read stands for it, so a failing
// attribute still raises its action.
void IdleDisksTest::healthCheckTakesAnIdleDisksLastRead()
{
    IdleRig idle;
    idle.rig.setDrive(0, {"SPINNING", 35, {{5, true, 10, 10, 50, 0}}});
    idle.rig.writeDriveSetting("SPINNING", "Reallocated Sector Count", "Show message");
    idle.rig.writeDriveSetting("SPINNING", "CreateReg", 1);
    idle.rig.startUp();
    QVERIFY(idle.poll(2));
    const std::size_t before = idle.logged();
    idle.rig.user.popups.clear();
    QVERIFY(idle.rig.healthCheck());
    QVERIFY(CommandsTo(idle.rig, 0, before).empty());
    QCOMPARE(idle.rig.user.popups,
             (std::vector<Popup>{{"Reallocated Sector Count waring", "SPINNING"}}));
}

void IdleDisksTest::preferenceIsLoadedAndAWrongValueReported()
{
    {
        IdleRig idle;
        idle.rig.writeSetting(std::string(layout::IdleReadMinutes), 45);
        idle.rig.startUp();
        QVERIFY(idle.rig.engine().letsIdleDisksSpinDown()); // on when missing
        QCOMPARE(idle.rig.engine().idleReadInterval(), 45min);
    }
    for (const int minutes : {0, 5000}) {
        IdleRig idle;
        idle.rig.writeSetting(std::string(layout::IdleReadMinutes), minutes);
        idle.rig.startUp();
        QCOMPARE(idle.rig.user.errors.size(), std::size_t(1));
        QVERIFY(idle.rig.user.errors[0].find("IdleReadMinutes") != std::string::npos);
        QCOMPARE(idle.rig.engine().idleReadInterval(), kDefaultIdleReadInterval);
    }
}

QTEST_GUILESS_MAIN(IdleDisksTest)
#include "idle_disks_test.moc"
