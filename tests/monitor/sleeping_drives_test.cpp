// SPDX-License-Identifier: GPL-3.0-or-later
// Sleeping drives under the monitoring engine: drives replayed by the recording fake answer
// the power-mode question as standby, idle, active, with an error or without registers, and
// the fake keeps every command it was sent, so the tests see exactly what reached each drive.

#include "drive/ata_command.h"
#include "platform/recorded/recorded_nvme.h"
#include "settings/settings_layout.h"
#include "support/monitor_rig.h"
#include "support/sent_commands.h"

#include <QTest>
#include <cerrno>

using namespace tovalin;
using namespace tovalin::testing;

namespace {

constexpr std::uint8_t kStandby = 0x00;
constexpr std::uint8_t kIdle = 0x80;
constexpr std::uint8_t kActive = 0xFF;

// What a read of a drive with S.M.A.R.T. on sends: IDENTIFY, READ DATA, READ THRESHOLDS.
// IDENTIFY, SMART READ DATA, READ THRESHOLDS and RETURN STATUS.
const std::vector<std::uint8_t> kRead = {kAtaIdentifyDevice, kAtaSmart, kAtaSmart, kAtaSmart};
const std::vector<std::uint8_t> kAsked = {kAtaCheckPowerMode};

std::vector<std::uint8_t> askedThenRead()
{
    std::vector<std::uint8_t> both = kAsked;
    both.insert(both.end(), kRead.begin(), kRead.end());
    return both;
}

void sleep(MonitorRig& rig, int n, std::optional<std::uint8_t> count)
{
    rig.drives->drive(n).powerModeCount = count;
}

AttributeSpec failing(std::uint8_t id)
{
    return {id, true, 10, 10, 50, 0};
}

} // namespace

class SleepingDrivesTest : public QObject {
    Q_OBJECT

private slots:
    void pollLeavesOnlyAStandbyDriveUnread();
    void aSleepingDriveNeitherAlarmsNorCoolsDown();
    void healthCheckPassesOverASleepingDriveTenTimesThenReadsIt();
    void preference_data();
    void preference();
    void aWrongTypedPreferenceIsReportedAndLeftAsItIs();
};

void SleepingDrivesTest::pollLeavesOnlyAStandbyDriveUnread()
{
    MonitorRig rig;
    const struct {
        const char* model;
        std::optional<std::uint8_t> count;
        bool fails;
        bool sleeps;
    } drives[] = {
        {"STANDBY", kStandby, false, true},
        {"IDLE", kIdle, false, false},
        {"ACTIVE", kActive, false, false},
        {"ERROR", kActive, true, false},              // aborts the command: read as ever
        {"NO REGISTERS", std::nullopt, false, false}, // a bridge that drops them: read as ever
    };
    for (int n = 0; n < 5; ++n) {
        rig.setDrive(n, {drives[n].model, 40, {{1}}});
    }
    const int nvme = 5;
    rig.models.models[nvme] = "QEMU NVMe Ctrl";
    rig.sizes.sizes[nvme] = 1'000'000'000;
    rig.drives->drive(nvme).nvme = RecordedNvme::load(std::filesystem::path(TOVALIN_FIXTURES) /
                                                      "nvme" / "QEMU_NVMe_Ctrl--TVN-0001");
    rig.startUp();
    DriveListModel& rows = rig.engine().driveList();
    QCOMPARE(rows.size(), 6);

    for (int n = 0; n < 5; ++n) {
        rig.setDrive(n, {drives[n].model, 45, {{1}, failing(5)}});
        sleep(rig, n, drives[n].count);
        if (drives[n].fails) {
            rig.drives->failStep(n, DriveStep::CheckPowerMode, -1, {EIO, 1, 0x51});
        }
    }
    const std::size_t before = rig.drives->sentCommands().size();
    const std::size_t nvmeBefore = rig.drives->sentNvmeCommands().size();
    QVERIFY(rig.poll());
    for (int n = 0; n < 5; ++n) {
        const bool sleeps = drives[n].sleeps;
        QCOMPARE(CommandsTo(rig, n, before), sleeps ? kAsked : askedThenRead());
        QCOMPARE(rows.row(n).asleep, sleeps);
        QCOMPARE(rows.row(n).temp, std::string(sleeps ? "40" : "45"));
        QCOMPARE(rows.row(n).status, std::string(sleeps ? "OK" : "Warning"));
        const QString shown = rows.index(n, DriveListModel::TempColumn).data().toString();
        QCOMPARE(shown, sleeps ? QString("40 (asleep)") : QString("45"));
        const QString tip =
            rows.index(n, DriveListModel::StatusColumn).data(Qt::ToolTipRole).toString();
        QCOMPARE(tip, sleeps ? QString(kAsleepNote) : QString("Warning"));
    }
    // NVMe: no ATA command at all, and its two admin commands as ever.
    QVERIFY(CommandsTo(rig, nvme, before).empty());
    QCOMPARE(rig.drives->sentNvmeCommands().size(), nvmeBefore + 2);
    QVERIFY(!rows.row(nvme).asleep);

    // Awake again: read at the next tick, and the row says so no more.
    sleep(rig, 0, kActive);
    const std::size_t later = rig.drives->sentCommands().size();
    QVERIFY(rig.poll());
    QCOMPARE(CommandsTo(rig, 0, later), askedThenRead());
    QVERIFY(!rows.row(0).asleep);
    QCOMPARE(rows.row(0).temp, std::string("45"));
    QCOMPARE(rows.index(0, DriveListModel::TempColumn).data().toString(), QString("45"));
}

void SleepingDrivesTest::aSleepingDriveNeitherAlarmsNorCoolsDown()
{
    MonitorRig rig;
    rig.setDrive(0, {"HOT DRIVE", 35, {}});
    rig.writeDriveSetting("HOT DRIVE", "Temperature", 40);
    rig.writeDriveSetting("HOT DRIVE", "Temperature Celcius", "Send mail");
    rig.startUp();
    struct Tick {
        int temperature; // what the drive would report if read
        bool asleep;
        std::string shown; // the row's temperature
        std::size_t mails;
    };
    const Tick ticks[] = {
        {41, false, "41", 1}, // above: one mail
        {38, true, "41", 1},  // asleep: the cooler reading is not taken, nothing re-armed
        {45, false, "45", 1}, // awake and still hot: no second mail
        {38, false, "38", 1}, // cooled down: re-armed
        {50, true, "38", 1},  // asleep while hot: no mail, it was not read
        {41, false, "41", 2}, // read above the limit again
    };
    for (const Tick& tick : ticks) {
        rig.setTemperature(0, tick.temperature);
        sleep(rig, 0, tick.asleep ? kStandby : kActive);
        QVERIFY(rig.poll());
        QCOMPARE(rig.engine().driveList().row(0).temp, tick.shown);
        QCOMPARE(rig.user.mails.size(), tick.mails);
    }
}

void SleepingDrivesTest::healthCheckPassesOverASleepingDriveTenTimesThenReadsIt()
{
    MonitorRig rig;
    rig.setDrive(0, {"SLEEPER", 35, {failing(5)}});
    rig.setDrive(1, {"AWAKE", 35, {failing(5)}});
    rig.writeDriveSetting("SLEEPER", "Reallocated Sector Count", "Send mail");
    rig.writeDriveSetting("AWAKE", "Reallocated Sector Count", "Show message");
    rig.writeDriveSetting("SLEEPER", "CreateReg", 1);
    rig.writeDriveSetting("AWAKE", "CreateReg", 1);
    rig.startUp();
    sleep(rig, 0, kStandby);
    QVERIFY(rig.engine().driveList().row(0).watched);

    const Mail mail{"SLEEPERMessage", "Reallocated Sector Count"};
    for (int run = 1; run <= 2 * (MonitorEngine::kMaxHealthSkips + 1); ++run) {
        const std::size_t before = rig.drives->sentCommands().size();
        QVERIFY(rig.healthCheck());
        // Runs 11 and 22 read the sleeping drive anyway, without asking it first.
        const bool readAnyway = run % (MonitorEngine::kMaxHealthSkips + 1) == 0;
        QCOMPARE(CommandsTo(rig, 0, before), readAnyway ? kRead : kAsked);
        QCOMPARE(rig.user.mails.size(), std::size_t(run / (MonitorEngine::kMaxHealthSkips + 1)));
        // The other drive is checked at every run, the sleeping one passed over or not.
        QCOMPARE(CommandsTo(rig, 1, before), askedThenRead());
        QCOMPARE(rig.user.popups.size(), std::size_t(run));
    }
    QCOMPARE(rig.user.mails.back(), mail);

    // A drive found awake starts the count again.
    sleep(rig, 0, kActive);
    QVERIFY(rig.healthCheck());
    sleep(rig, 0, kStandby);
    for (int run = 0; run < MonitorEngine::kMaxHealthSkips; ++run) {
        const std::size_t before = rig.drives->sentCommands().size();
        QVERIFY(rig.healthCheck());
        QCOMPARE(CommandsTo(rig, 0, before), kAsked);
    }
}

void SleepingDrivesTest::preference_data()
{
    QTest::addColumn<int>("stored"); // -1: missing
    QTest::addColumn<bool>("letsSleep");
    QTest::newRow("missing: on") << -1 << true;
    QTest::newRow("1: on") << 1 << true;
    QTest::newRow("0: off") << 0 << false;
}

void SleepingDrivesTest::preference()
{
    QFETCH(int, stored);
    QFETCH(bool, letsSleep);
    MonitorRig rig;
    rig.setDrive(0, {"SLEEPER", 35, {}});
    rig.writeDriveSetting("SLEEPER", "CreateReg", 1);
    if (stored >= 0) {
        rig.writeSetting(std::string(layout::DontWakeSleepingDrives), stored);
    }
    rig.startUp();
    QCOMPARE(rig.engine().letsSleepingDrivesSleep(), letsSleep);
    sleep(rig, 0, kStandby);
    rig.setTemperature(0, 44);

    // Off: exactly the reads of a monitor that knows nothing of sleep, no question first.
    const auto expected = letsSleep ? kAsked : kRead;
    std::size_t before = rig.drives->sentCommands().size();
    QVERIFY(rig.poll());
    QCOMPARE(CommandsTo(rig, 0, before), expected);
    QCOMPARE(rig.engine().driveList().row(0).temp, std::string(letsSleep ? "35" : "44"));
    QCOMPARE(rig.engine().driveList().row(0).asleep, letsSleep);
    before = rig.drives->sentCommands().size();
    QVERIFY(rig.healthCheck());
    QCOMPARE(CommandsTo(rig, 0, before), expected);

    // Switched the other way while running (the preferences page's OK): from the next tick.
    rig.engine().setLetSleepingDrivesSleep(!letsSleep);
    before = rig.drives->sentCommands().size();
    QVERIFY(rig.poll());
    QCOMPARE(CommandsTo(rig, 0, before), letsSleep ? kRead : kAsked);
    QCOMPARE(rig.engine().driveList().row(0).asleep, !letsSleep);
}

void SleepingDrivesTest::aWrongTypedPreferenceIsReportedAndLeftAsItIs()
{
    MonitorRig rig;
    rig.setDrive(0, {"SLEEPER", 35, {}});
    rig.writeSetting(std::string(layout::DontWakeSleepingDrives), std::string("0"));
    rig.startUp();
    QCOMPARE(rig.user.errors.size(), std::size_t{1});
    QVERIFY(rig.user.errors[0].find(std::string(layout::DontWakeSleepingDrives)) !=
            std::string::npos);
    QVERIFY(rig.engine().letsSleepingDrivesSleep()); // the default, and the value kept
    SettingsStore& store = rig.settings();
    QVERIFY(store.OpenKey(layout::SettingsKey, false));
    QCOMPARE(store.ReadString(layout::DontWakeSleepingDrives), std::string("0"));
    QVERIFY(rig.engine().pollTimer().isActive());
}

QTEST_MAIN(SleepingDrivesTest)
#include "sleeping_drives_test.moc"
