// SPDX-License-Identifier: GPL-3.0-or-later
// The window with a drive in standby: the list says it sleeps and keeps its last reading
// whole, the user's own clicks read it anyway, and "Don't wake sleeping drives" on the
// preferences page is on by default, stored by OK and followed by the engine at once.

#include "drive/ata_command.h"
#include "ui/preferences_page.h"
#include "ui/row_colours.h"
#include "window_rig.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QTest>

using namespace tovalin;
using namespace tovalin::testing;

namespace {

struct SleepingRig : WindowRig {
    SleepingRig()
    {
        monitor.setDrive(0, {"AWAKE DRIVE", 38, {{1}}});
        monitor.setDrive(1, {"SLEEPING DRIVE", 41, {{1}, {9, false}}});
        monitor.drives->drive(1).powerModeCount = 0x00; // standby
    }
    // The command bytes drive 1 was sent from the `from`-th logged command on.
    std::vector<std::uint8_t> sentToSleeper(std::size_t from) const
    {
        std::vector<std::uint8_t> commands;
        const auto sent = monitor.drives->sentCommands();
        for (std::size_t i = from; i < sent.size(); ++i) {
            if (sent[i].driveNumber == 1) {
                commands.push_back(sent[i].request.registers.command);
            }
        }
        return commands;
    }
    std::int32_t storedPreference()
    {
        SettingsStore& store = monitor.settings();
        store.OpenKey(layout::SettingsKey, false);
        const auto name = layout::DontWakeSleepingDrives;
        return store.ValueExists(name) ? store.ReadInteger(name) : -1;
    }
    std::size_t logged() const { return monitor.drives->sentCommands().size(); }
    QString shown(int row, int column) const
    {
        return form->driveList()->model()->index(row, column).data().toString();
    }
};

} // namespace

class SleepingDriveTest : public QObject {
    Q_OBJECT

private slots:
    void theListSaysItSleepsAndShowsItWhole();
    void clicksOnTheDrivePagesReadItAnyway();
    void thePreferenceIsOnByDefaultAndOkActsAtOnce();
};

void SleepingDriveTest::theListSaysItSleepsAndShowsItWhole()
{
    SleepingRig rig;
    TMainForm& form = rig.start();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    rig.monitor.setTemperature(1, 30); // what a read would find now
    QVERIFY(rig.monitor.poll());
    QCOMPARE(rig.shown(1, DriveListModel::TempColumn), QString("41 (asleep)"));
    QCOMPARE(rig.shown(1, DriveListModel::StatusColumn), QString("OK"));
    QCOMPARE(rig.shown(0, DriveListModel::TempColumn), QString("38"));
    // Still green: the row's colour follows the status, not the sleep.
    QCOMPARE(form.driveList()->model()->index(1, 0).data(Qt::ForegroundRole).value<QColor>(),
             rowcolours::Green);
    // The column is wide enough for the text with its suffix, in the bold of a bad row too.
    const DriveListView& list = *form.driveList();
    QFont bold = list.font();
    bold.setBold(true);
    const int needed = QFontMetrics(bold).horizontalAdvance(QString("100 (asleep)"));
    QVERIFY2(
        list.columnWidth(DriveListModel::TempColumn) > needed,
        qPrintable(
            QString("%1 <= %2").arg(list.columnWidth(DriveListModel::TempColumn)).arg(needed)));
}

void SleepingDriveTest::clicksOnTheDrivePagesReadItAnyway()
{
    SleepingRig rig;
    rig.start();
    QVERIFY(rig.readsSettle());
    // A whole read and no question first: the user asked.
    const auto readWithoutAsking = [](const std::vector<std::uint8_t>& sent) {
        // IDENTIFY, SMART READ DATA, READ THRESHOLDS and RETURN STATUS.
        const std::vector<std::uint8_t> read = {kAtaIdentifyDevice, kAtaSmart, kAtaSmart,
                                                kAtaSmart};
        return sent.size() >= read.size() &&
               std::equal(read.begin(), read.end(), sent.end() - read.size()) &&
               std::count(sent.begin(), sent.end(), kAtaCheckPowerMode) == 0;
    };
    std::size_t before = rig.logged();
    rig.select(1); // the information page shows
    QTRY_COMPARE(rig.infoLine(0), QString("SerialNumber: S-SLEEPING DRIVE"));
    QVERIFY(rig.readsSettle());
    QVERIFY(readWithoutAsking(rig.sentToSleeper(before)));

    before = rig.logged();
    rig.click(TMainForm::Monitor);
    QTRY_COMPARE(rig.attributes().topLevelItemCount(), 3);
    QVERIFY(rig.readsSettle());
    QVERIFY(readWithoutAsking(rig.sentToSleeper(before)));
}

void SleepingDriveTest::thePreferenceIsOnByDefaultAndOkActsAtOnce()
{
    SleepingRig rig;
    rig.start();
    rig.click(TMainForm::Preference);
    PreferencesPage& page = *rig.form->preferencesPage();
    QCheckBox& box = *page.dontWakeSleepingDrives();
    QCOMPARE(box.text(), QString("Don't wake sleeping drives"));
    QCOMPARE(rig.storedPreference(), -1);
    QVERIFY(box.isChecked()); // nothing stored: on
    QVERIFY(rig.monitor.engine().letsSleepingDrivesSleep());

    box.setChecked(false);
    page.btnOptionClick();
    QCOMPARE(rig.storedPreference(), 0);
    QVERIFY(!rig.monitor.engine().letsSleepingDrivesSleep());
    std::size_t before = rig.logged();
    QVERIFY(rig.monitor.poll());
    QCOMPARE(rig.sentToSleeper(before).front(), kAtaIdentifyDevice); // read, not asked
    QCOMPARE(rig.shown(1, DriveListModel::TempColumn), QString("41"));

    rig.click(TMainForm::About);
    rig.click(TMainForm::Preference);
    QVERIFY(!box.isChecked()); // loaded from the store
    box.setChecked(true);
    page.btnOptionClick();
    QCOMPARE(rig.storedPreference(), 1);
    before = rig.logged();
    QVERIFY(rig.monitor.poll());
    QCOMPARE(rig.sentToSleeper(before), std::vector<std::uint8_t>{kAtaCheckPowerMode});
    QCOMPARE(rig.shown(1, DriveListModel::TempColumn), QString("41 (asleep)"));
}

QTEST_MAIN(SleepingDriveTest)
#include "sleeping_drive_test.moc"
