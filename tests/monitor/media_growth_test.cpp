// SPDX-License-Identifier: GPL-3.0-or-later
// Growth of the counts of damaged media under the monitoring engine, with the real settings
// file across restarts: one action per growth, none at first sight or while unchanged, and a
// drive keeps its counts by its serial number whatever its number.

#include "monitor/media_watch.h"
#include "settings/settings_layout.h"
#include "support/monitor_rig.h"

#include <QTest>

using namespace tovalin;
using namespace tovalin::testing;

namespace {

// Only the raw counts vary. Both attributes stand at 100 against a threshold of 0, so neither is
// bad in itself and a pop-up can come only from growth. The constant model also keeps the serial
// number the same, which is what lets a test move the drive to another number.
RigDrive growing(std::uint64_t reallocated, std::uint64_t pending)
{
    return {
        "GROWING", 35, {{5, false, 100, 100, 0, reallocated}, {197, false, 100, 100, 0, pending}}};
}

// Picks the records by title, so records of other kinds in the log do not disturb the counts. The
// const_cast is there only to reach engine() from a const rig; the log is read, not changed.
std::vector<std::string> grewRecords(const MonitorRig& rig)
{
    std::vector<std::string> found;
    for (const LogRecord& record : const_cast<MonitorRig&>(rig).engine().eventLog().records()) {
        if (record.Title == "Bad sectors grew") {
            found.push_back(record.Description);
        }
    }
    return found;
}

} // namespace

class MediaGrowthTest : public QObject {
    Q_OBJECT

private slots:
    void eachGrowthRunsItsActionOnceAcrossRestartsAndRenumbering();
    void actionsAndTexts_data();
    void actionsAndTexts();
    void anUnreadableStoredCountIsReportedOnceAndLeftAsItIs();
};

void MediaGrowthTest::eachGrowthRunsItsActionOnceAcrossRestartsAndRenumbering()
{
    MonitorRig rig;
    rig.setDrive(0, growing(63, 529));
    rig.startUp(); // the default actions: "Show message" for every attribute
    rig.engine().driveList().setWatched(0, true);
    // The first poll stores 63 and 529 as the counts to compare with, the second finds them
    // unchanged.
    QVERIFY(rig.poll() && rig.poll());
    QVERIFY(rig.user.popups.empty()); // first sight, then unchanged

    rig.setDrive(0, growing(65, 529));
    // The second poll must stay silent: 65 became the stored count when the growth was reported.
    QVERIFY(rig.poll() && rig.poll());
    QCOMPARE(rig.user.popups,
             (std::vector<Popup>{{"Reallocated Sector Count grew from 63 to 65", "GROWING"}}));
    QCOMPARE(grewRecords(rig),
             std::vector<std::string>{"GROWING Reallocated Sector Count grew from 63 to 65"});

    // Fewer pending sectors (reallocated or rewritten) are no event, but are remembered.
    rig.setDrive(0, growing(65, 500));
    // The lower count replaces 529. The check after the restart depends on it: its text says "from
    // 500", not "from 529".
    QVERIFY(rig.poll());
    QCOMPARE(rig.user.popups.size(), std::size_t(1));

    // The next start: the drive is number 1 now, and grew while Tovalin was not running.
    rig.restart();
    rig.user.popups.clear();
    rig.setDrive(0, {"OTHER", 30, {{5, false, 100, 100, 0, 7}}});
    // Under its new number the drive is still known by its serial. Counts kept by number would
    // make this a first sight, and the growth from 500 to 530 would go unreported.
    rig.setDrive(1, growing(65, 530));
    rig.startUp();
    QVERIFY(rig.poll());
    QCOMPARE(rig.user.popups,
             (std::vector<Popup>{{"Current Pending Sector grew from 500 to 530", "GROWING"}}));
    QVERIFY(rig.poll());
    QCOMPARE(rig.user.popups.size(), std::size_t(1));
}

void MediaGrowthTest::actionsAndTexts_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("watched");
    QTest::addColumn<QStringList>("events");
    QTest::newRow("pop-up") << "Show message" << true
                            << QStringList{
                                   "popup GROWING: Reallocated Sector Count grew from 1 to 2"};
    QTest::newRow("mail") << "Send mail" << true
                          << QStringList{"mail GROWINGMessage: GROWING, serial number S-GROWING: "
                                         "Reallocated Sector Count grew from 1 to 2"};
    // The user has no scripted answer here, and the events end at the question: no shutdown
    // message follows it.
    QTest::newRow("shutdown, asked") << "Shutdown Computer" << true << QStringList{"question"};
    QTest::newRow("never") << "Never show message" << true << QStringList{};
    QTest::newRow("not watched: logged only") << "Show message" << false << QStringList{};
}

void MediaGrowthTest::actionsAndTexts()
{
    QFETCH(QString, action);
    QFETCH(bool, watched);
    QFETCH(QStringList, events);
    MonitorRig rig;
    rig.setDrive(0, growing(1, 0));
    rig.writeDriveSetting("GROWING", "Reallocated Sector Count", action.toStdString());
    rig.writeDriveSetting("GROWING", "CreateReg", 1);
    rig.startUp();
    if (!watched) {
        rig.engine().driveList().setWatched(0, false);
    }
    // First sight of the count 1. What it and the start-up raised is cleared next, so the events
    // compared below belong to the growth from 1 to 2 alone.
    QVERIFY(rig.poll());
    rig.user.events.clear();
    rig.setDrive(0, growing(2, 0));
    QVERIFY(rig.poll());
    QStringList got;
    for (const std::string& event : rig.user.events) {
        got << QString::fromStdString(event);
    }
    QCOMPARE(got, events);
    // One record in every row, also where the action is "never" or the drive is not watched:
    // logging does not depend on the action.
    QCOMPARE(grewRecords(rig).size(), std::size_t(1));
}

void MediaGrowthTest::anUnreadableStoredCountIsReportedOnceAndLeftAsItIs()
{
    MonitorRig rig;
    rig.setDrive(0, growing(1, 0));
    {
        SettingsStore& store = rig.settings();
        QVERIFY(store.OpenKey(layout::MediaCountsKey("S-GROWING"), true));
        // Text that is no number, put where the count of attribute 5 is kept.
        store.WriteString("reallocated", "lots");
    }
    rig.startUp();
    QVERIFY(rig.poll() && rig.poll());
    QCOMPARE(rig.user.errors.size(), std::size_t(1));
    QVERIFY(rig.user.errors[0].find("\"reallocated\"") != std::string::npos);
    SettingsStore& store = rig.settings();
    QVERIFY(store.OpenKey(layout::MediaCountsKey("S-GROWING"), false));
    // The bad text is not overwritten, while the pending count beside it is stored as usual: one
    // unreadable value does not hold back the other.
    QCOMPARE(store.ReadString("reallocated"), std::string("lots"));
    QCOMPARE(store.ReadString("pending"), std::string("0"));
}

QTEST_GUILESS_MAIN(MediaGrowthTest)
#include "media_growth_test.moc"
