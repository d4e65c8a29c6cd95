// SPDX-License-Identifier: GPL-3.0-or-later
// The window while disks are detached and attached: the list becomes the disks there are, the
// chosen row stays on its disk wherever its row moves (or the next row is chosen when its disk
// went), and every row chosen with the mouse shows its own disk's page; on a light and a dark
// palette, with screenshots.

#include "lettered_disks.h"
#include "monitor/disk_events.h"
#include "palettes.h"
#include "readable_texts.h"
#include "ui/performance_page.h"
#include "window_rig.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

using namespace tovalin;
using namespace tovalin::testing;

namespace {

// Attached later, first in the drive order: every other disk's number moves.
const RigDrive kNew = Disk("NEWCOMER", "SN", "hda", 44);

// The disks become `table`, the platform says so, and the drives are detected anew.
// The graph samples the rows first, so its screenshot shows each line's past across the change.
bool Change(WindowRig& rig, DiskEvents& events, const std::vector<RigDrive>& table)
{
    for (int tick = 0; tick < 60; ++tick) {
        rig.form->performancePage()->tick();
    }
    rig.monitor.setDrives(table);
    QSignalSpy rebound(&rig.monitor.engine(), &MonitorEngine::drivesRebound);
    emit events.wholeDisksChanged();
    return rebound.wait(5000);
}

QStringList Captions(const DriveListModel& rows)
{
    QStringList captions;
    for (int row = 0; row < rows.size(); ++row) {
        captions << QString::fromStdString(rows.row(row).caption);
    }
    return captions;
}

} // namespace

class HotPlugWindowTest : public QObject {
    Q_OBJECT

private slots:
    void eachRowShowsItsOwnDiskAsDisksComeAndGo_data();
    void eachRowShowsItsOwnDiskAsDisksComeAndGo();
};

void HotPlugWindowTest::eachRowShowsItsOwnDiskAsDisksComeAndGo_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<QString>("look");
    QTest::newRow("light") << LightPalette() << "light";
    QTest::newRow("dark") << GtkDarkPalette() << "dark";
}

void HotPlugWindowTest::eachRowShowsItsOwnDiskAsDisksComeAndGo()
{
    QFETCH(QPalette, palette);
    QFETCH(QString, look);
    const QPalette saved = QApplication::palette();
    QApplication::setPalette(palette);
    {
        WindowRig rig;
        rig.monitor.setDrives({kA, kB, kC});
        DiskEvents events;
        QObject::connect(&events, &DiskEvents::wholeDisksChanged, &rig.monitor.engine(),
                         &MonitorEngine::wholeDisksChanged);
        TMainForm& form = rig.start();
        const DriveListModel& rows = rig.monitor.engine().driveList();
        DriveListView& list = *form.driveList();

        rig.select(1);
        QTRY_COMPARE(rig.infoLine(0), QString("SerialNumber: SB"));

        // BRAVO, the chosen disk, goes: its row with it; the list chooses the next row.
        QVERIFY(Change(rig, events, {kA, kC}));
        QCOMPARE(Captions(rows), (QStringList{"ALPHA", "CHARLIE"}));
        QCOMPARE(list.selectedRow(), 1);
        QTRY_COMPARE(rig.infoLine(0), QString("SerialNumber: SC"));
        QCOMPARE(rig.infoLine(4), QString("Temperature: 50"));
        rig.select(0);
        QTRY_COMPARE(rig.infoLine(0), QString("SerialNumber: SA"));
        rig.select(1);
        QTRY_COMPARE(rig.infoLine(0), QString("SerialNumber: SC"));

        // A disk comes first in the order: CHARLIE, still chosen, is drive 2 now.
        QVERIFY(Change(rig, events, {kNew, kA, kC}));
        QCOMPARE(Captions(rows), (QStringList{"NEWCOMER", "ALPHA", "CHARLIE"}));
        QCOMPARE(rows.row(2).driveNumber, 2);
        QCOMPARE(list.selectedRow(), 2);
        QVERIFY(rig.readsSettle());
        QTRY_COMPARE(rig.infoLine(0), QString("SerialNumber: SC"));
        QCOMPARE(rig.infoLine(4), QString("Temperature: 50"));

        // Each row chosen with the mouse shows its own disk, on both pages.
        const QString serials[] = {"SN", "SA", "SC"};
        const QString temperatures[] = {"44", "30", "50"};
        for (int row = 0; row < rows.size(); ++row) {
            rig.select(row);
            QTRY_COMPARE(rig.infoLine(0), "SerialNumber: " + serials[row]);
            QCOMPARE(rig.infoLine(4), "Temperature: " + temperatures[row]);
        }
        rig.click(TMainForm::Monitor);
        rig.select(0);
        QTRY_COMPARE(rig.attributes().topLevelItemCount(), 2);
        rig.click(TMainForm::Infomation);
        QTRY_COMPARE(rig.infoLine(0), QString("SerialNumber: SN"));

        const QStringList unreadable = UnreadableTexts(form);
        QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join("; ")));
        QDir().mkpath(TOVALIN_SCREENSHOTS);
        QVERIFY(form.grab().save(QString(TOVALIN_SCREENSHOTS) + "/hot-plug-" + look + ".png"));
        rig.click(TMainForm::Performance);
        for (int tick = 0; tick < 60; ++tick) {
            form.performancePage()->tick();
        }
        QCoreApplication::processEvents();
        QVERIFY(
            form.grab().save(QString(TOVALIN_SCREENSHOTS) + "/hot-plug-graph-" + look + ".png"));
        rig.form.reset();
    }
    QApplication::setPalette(saved);
}

QTEST_MAIN(HotPlugWindowTest)
#include "hot_plug_window_test.moc"
