// SPDX-License-Identifier: GPL-3.0-or-later
// Scheduled self-tests: when a test is due and when it waits (a table over the schedule's rule),
// and the schedule over a recorded drive with a clock and disk activity the test moves: a test
// starts only once the drive is in use at the hour picked, and the failure it ends in runs the
// drive's verdict action and goes to the event log, once.

#include "drive/ata_log_layout.h"
#include "monitor/monitor_engine.h"
#include "monitor/scheduled_self_tests.h"
#include "monitor/self_test_schedule.h"
#include "settings/settings_layout.h"
#include "support/monitor_rig.h"
#include "support/scripted_disk_activity.h"
#include "support/scsi_disk_builder.h"

#include <QSignalSpy>
#include <QTest>
#include <mutex>

using namespace tovalin;
using namespace tovalin::testing;

Q_DECLARE_METATYPE(tovalin::ScheduleStep)
Q_DECLARE_METATYPE(tovalin::SelfTestKind)

namespace {

constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 24 * kHour;
// Monday 2026-12-07 00:00 UTC.
constexpr std::int64_t kMidnight = 1796601600;

// A SMART self-test log sector whose newest entry is `status` of `type` at `hours`, failing at
// `lba` where the test failed; an empty log without a status.
Sector SelfTestLogSector(std::optional<std::uint8_t> status, std::uint8_t type = 1,
                         std::uint16_t hours = 0, std::uint32_t lba = 0xFFFFFFFF)
{
    Sector sector{};
    sector[SelfTestLogLayout::kRevision] = SelfTestLogLayout::kRevisionValue;
    if (status) {
        const std::size_t at = SelfTestLogLayout::kFirstDescriptor;
        sector[at + SelfTestLogLayout::kType] = type;
        sector[at + SelfTestLogLayout::kStatus] = *status;
        sector[at + SelfTestLogLayout::kLifetimeHours] = static_cast<std::uint8_t>(hours);
        sector[at + SelfTestLogLayout::kLifetimeHours + 1] = static_cast<std::uint8_t>(hours >> 8);
        for (std::size_t i = 0; i < SelfTestLogLayout::kFailingLbaWidth; ++i) {
            sector[at + SelfTestLogLayout::kFailingLba + i] =
                static_cast<std::uint8_t>(lba >> (8 * i));
        }
        sector[SelfTestLogLayout::kNewestIndex] = 1;
    }
    unsigned sum = 0;
    for (std::size_t i = 0; i < kAtaLogChecksumOffset; ++i) {
        sum += sector[i];
    }
    sector[kAtaLogChecksumOffset] = static_cast<std::uint8_t>(0x100 - (sum & 0xFF));
    return sector;
}

// Takes every test; the drive then says a test runs.
class TakingStarter final : public SelfTestStarter {
public:
    explicit TakingStarter(MonitorRig& rig) : m_rig(rig) {}
    SelfTestStart start(int driveNumber, SelfTestKind kind) override
    {
        const std::lock_guard lock(m_mutex);
        started.emplace_back(driveNumber, kind);
        (*m_rig.drives->drive(driveNumber)
              .devices[0]
              ->attributes.bytes)[SmartCapabilityLayout::kSelfTestExecution] = 0xF9;
        return {IoStatus::success(), "sda"};
    }
    std::vector<std::pair<int, SelfTestKind>> taken()
    {
        const std::lock_guard lock(m_mutex);
        return started;
    }

private:
    MonitorRig& m_rig;
    std::mutex m_mutex;
    std::vector<std::pair<int, SelfTestKind>> started;
};

} // namespace

class ScheduledSelfTestsTest : public QObject {
    Q_OBJECT

private slots:
    void rule_data();
    void rule();
    void aTestStartsOnAUsedDriveAndItsFailureIsActedOnOnce();
};

void ScheduledSelfTestsTest::rule_data()
{
    QTest::addColumn<bool>("scheduled");
    QTest::addColumn<qint64>("lastShort"); // days before now; -1: never
    QTest::addColumn<qint64>("lastExtended");
    QTest::addColumn<qint64>("waitingHours"); // -1: not waiting
    QTest::addColumn<int>("hour");            // the hour now; the hour picked is 3
    QTest::addColumn<bool>("active");
    QTest::addColumn<ScheduleStep>("step");
    QTest::addColumn<SelfTestKind>("kind");
    const auto start = ScheduleStep::Start;
    const auto none = ScheduleStep::Nothing;
    const auto shortTest = SelfTestKind::Short;
    const auto extended = SelfTestKind::Extended;
    QTest::newRow("schedule off") << false << -1LL << -1LL << -1LL << 3 << true << none
                                  << shortTest;
    QTest::newRow("new drive: short first")
        << true << -1LL << -1LL << -1LL << 3 << true << start << shortTest;
    QTest::newRow("new drive, another hour")
        << true << -1LL << -1LL << -1LL << 4 << true << none << shortTest;
    QTest::newRow("a week after") << true << 7LL << 20LL << -1LL << 3 << true << start << shortTest;
    QTest::newRow("six days after")
        << true << 6LL << 20LL << -1LL << 3 << true << none << shortTest;
    QTest::newRow("a month after") << true << 7LL << 30LL << -1LL << 3 << true << start << extended;
    QTest::newRow("extended counts as short")
        << true << 8LL << 3LL << -1LL << 3 << true << none << shortTest;
    QTest::newRow("due, idle: waits")
        << true << 7LL << 20LL << -1LL << 3 << false << ScheduleStep::Wait << shortTest;
    QTest::newRow("waiting, used later")
        << true << 7LL << 20LL << 5LL << 8 << true << start << shortTest;
    QTest::newRow("waiting, still idle")
        << true << 7LL << 20LL << 5LL << 8 << false << ScheduleStep::Wait << shortTest;
    QTest::newRow("idle a whole day")
        << true << 7LL << 20LL << 24LL << 3 << false << ScheduleStep::LeaveOut << shortTest;
}

void ScheduledSelfTestsTest::rule()
{
    QFETCH(bool, scheduled);
    QFETCH(qint64, lastShort);
    QFETCH(qint64, lastExtended);
    QFETCH(qint64, waitingHours);
    QFETCH(int, hour);
    QFETCH(bool, active);
    QFETCH(ScheduleStep, step);
    QFETCH(SelfTestKind, kind);
    const std::int64_t now = kMidnight + 40 * kDay + hour * kHour;
    const auto ago = [now](qint64 days) { return days < 0 ? 0 : now - days * kDay; };
    const ScheduledTestRecord record{ago(lastShort), ago(lastExtended),
                                     waitingHours < 0 ? 0 : now - waitingHours * kHour};
    const SchedulePreference preference{
        scheduled ? TestSchedule::ShortWeeklyExtendedMonthly : TestSchedule::Never, 3};
    const ScheduleDecision decision = DecideScheduledTest(preference, record, now, hour, active);
    QCOMPARE(decision.step, step);
    if (step == ScheduleStep::Nothing) {
        QCOMPARE(decision.record, record);
        return;
    }
    QCOMPARE(decision.kind, kind);
    if (step == ScheduleStep::Wait) {
        QCOMPARE(decision.record.waitingSince,
                 record.waitingSince != 0 ? record.waitingSince : now);
        QCOMPARE(decision.record.lastShort, record.lastShort);
        return;
    }
    // Started or left out: the period starts anew, and a month with the first test.
    QCOMPARE(decision.record.waitingSince, std::int64_t{0});
    QCOMPARE(decision.record.lastShort, now);
    const bool newMonth = kind == SelfTestKind::Extended || lastExtended < 0;
    QCOMPARE(decision.record.lastExtended, newMonth ? now : record.lastExtended);
}

void ScheduledSelfTestsTest::aTestStartsOnAUsedDriveAndItsFailureIsActedOnOnce()
{
    MonitorRig rig;
    rig.setDrive(0, {"TESTED DISK", 35, {}});
    RecordedSectors& sectors = *rig.drives->drive(0).devices[0];
    (*sectors.attributes.bytes)[SmartCapabilityLayout::kOfflineCapability] = 0x5B;
    (*sectors.attributes.bytes)[SmartCapabilityLayout::kErrorLogCapability] = 1;
    (*sectors.attributes.bytes)[372] = 2;
    sectors.selfTestLog = {SelfTestLogSector(std::nullopt), {}};
    rig.writeSetting(std::string(layout::ScheduledSelfTests), 1);
    rig.writeSetting(std::string(layout::SelfTestHour), 3);
    rig.writeDriveSetting("TESTED DISK", "CreateReg", 1); // a known drive: watched
    // Beside it a SAS disk, in use all along: Tovalin starts none of its tests, and says nothing
    // of it at each period.
    rig.models.models[1] = "HGST HUH721010AL4200";
    rig.sizes.sizes[1] = 10'000'831'348'736;
    rig.drives->setDrive(1, ScsiDiskBuilder()
                                .identity("HGST", "HUH721010AL4200", "A21D")
                                .serial("7PG3ABCD")
                                .blocks(2441609216, 4096)
                                .drive("sdq"));
    rig.writeDriveSetting("HGST HUH721010AL4200", "CreateReg", 1);
    rig.startUp();
    QVERIFY(rig.engine().driveList().row(0).watched);
    QVERIFY(rig.engine().driveList().row(1).watched);

    auto activity = std::make_shared<ScriptedDiskActivity>();
    activity->disks[0] = {Rotation::Rotating, 1000};
    activity->disks[1] = {Rotation::Rotating, 5000};
    auto starter = std::make_shared<TakingStarter>(rig);
    std::int64_t now = kMidnight + 2 * kHour;
    std::vector<std::string> events;
    ScheduledSelfTests schedule(rig.engine().context(),
                                {rig.drives, starter, activity, [&now] { return now; },
                                 [](std::int64_t t) { return static_cast<int>(t / kHour % 24); },
                                 [&events](const std::string& title, const std::string& text) {
                                     events.push_back(title + ": " + text);
                                 }});
    QSignalSpy settled(&schedule, &ScheduledSelfTests::settled);
    const auto look = [&] {
        settled.clear();
        schedule.look();
        return settled.count() > 0 || settled.wait(5000);
    };

    rig.engine().pausePoll();
    const std::size_t sentBefore = rig.drives->sentCommands().size();
    QVERIFY(look()); // 02:00: not the hour
    now = kMidnight + 3 * kHour;
    activity->disks[1].completedIo = 5010;
    QVERIFY(look()); // 03:00, but nobody used the disk: it is not woken
    QVERIFY(starter->taken().empty());
    QCOMPARE(events, std::vector<std::string>{});
    QCOMPARE(rig.drives->sentCommands().size(), sentBefore);

    activity->disks[0].completedIo = 1010; // used at last
    now += 2 * kHour;
    QVERIFY(look());
    QCOMPARE(starter->taken(),
             (std::vector<std::pair<int, SelfTestKind>>{{0, SelfTestKind::Short}}));
    QCOMPARE(events, (std::vector<std::string>{
                         "Scheduled self-test started: TESTED DISK: short test, about 2 min"}));

    // The drive fails the test; its outcome is looked for once it is due and the drive in use.
    sectors.selfTestLog = {SelfTestLogSector(0x73, 1, 4661, 123456), {}};
    (*sectors.attributes.bytes)[SmartCapabilityLayout::kSelfTestExecution] = 0x73;
    now += 5 * 60;
    activity->disks[0].completedIo = 1020;
    QVERIFY(look()); // not yet due
    QCOMPARE(events.size(), std::size_t{1});
    now += 10 * 60;
    activity->disks[0].completedIo = 1030;
    QVERIFY(look());
    QCOMPARE(events.size(), std::size_t{2});
    QCOMPARE(events.back(), std::string("Self-test failed: TESTED DISK: Short offline "
                                        "self-test: Completed: read failure, first failing LBA "
                                        "123456"));
    QCOMPARE(rig.user.popups.size(), std::size_t{1});
    QVERIFY(rig.user.popups[0].message.starts_with("The drive failed its Short offline self-test"));

    // Seen once, it is not raised again.
    now += kHour;
    activity->disks[0].completedIo = 1040;
    QVERIFY(look());
    QCOMPARE(events.size(), std::size_t{2});
    QCOMPARE(rig.user.popups.size(), std::size_t{1});
    QVERIFY(schedule.waitIdle(std::chrono::seconds(5)));
}

QTEST_MAIN(ScheduledSelfTestsTest)
#include "scheduled_self_tests_test.moc"
