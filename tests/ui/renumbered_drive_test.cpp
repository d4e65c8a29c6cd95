// SPDX-License-Identifier: GPL-3.0-or-later
// The window when a disk goes while it runs and the next one takes its number: the row of the
// disk that went never shows the other disk's read, on its pages or its tray icon, and once
// the drives are detected again it is gone and each row left shows its own disk.

#include "lettered_disks.h"
#include "notify/drive_tray_icons.h"
#include "support/recorded_tray_icons.h"
#include "window_rig.h"

#include <QTest>

using namespace tovalin;
using namespace tovalin::testing;

class RenumberedDriveTest : public QObject {
    Q_OBJECT

private slots:
    void theRowOfADiskThatWentNeverShowsTheNextOne();
};

void RenumberedDriveTest::theRowOfADiskThatWentNeverShowsTheNextOne()
{
    WindowRig rig;
    rig.monitor.setDrives({kA, kB, kC});
    for (const RigDrive& drive : {kA, kB, kC}) {
        rig.monitor.settings().OpenKey(layout::DriveKey(drive.model), true); // watched
    }
    TMainForm& form = rig.start();
    RecordedIcons factory;
    DriveTrayIcons icons(rig.monitor.engine().driveList(), rig.monitor.settingsFile, factory,
                         [](bool) {});
    icons.TaryReNew(true);

    rig.select(1);
    QTRY_COMPARE(rig.infoLine(0), QString("SerialNumber: SB"));

    // BRAVO goes: CHARLIE is drive 1 now.
    rig.monitor.setDrives({kA, kC});
    const DriveListModel& rows = rig.monitor.engine().driveList();
    bool shownUnderBravo = false;
    QObject::connect(rig.attributes().model(), &QAbstractItemModel::rowsInserted, &form, [&] {
        const int row = form.driveList()->selectedRow();
        shownUnderBravo |= row >= 0 && rows.row(row).caption == "BRAVO";
    });
    rig.click(TMainForm::Monitor); // the attribute page reads row 1's drive
    QTRY_COMPARE(rows.size(), 2);  // the read found CHARLIE: BRAVO's row went
    QVERIFY(rig.readsSettle());
    QCoreApplication::processEvents();
    QVERIFY(!shownUnderBravo);
    rig.click(TMainForm::Infomation);
    // The list chose the row after BRAVO's: CHARLIE's.
    QCOMPARE(form.driveList()->selectedRow(), 1);
    QTRY_COMPARE(rig.infoLine(0), QString("SerialNumber: SC"));

    QVERIFY(rig.monitor.poll());
    icons.TaryReNew(false);
    const std::string texts[] = {"30", "50"};
    const std::string toolTips[] = {"ALPHA", "CHARLIE"};
    for (int row = 0; row < 2; ++row) {
        const auto* icon = static_cast<const RecordedIcon*>(icons.icon(row));
        QVERIFY(icon != nullptr);
        QCOMPARE(icon->text, texts[row]);
        QCOMPARE(icon->toolTip, toolTips[row]);
    }
    QCOMPARE(*factory.alive, 2); // BRAVO's icon went with its row

    rig.select(0);
    QTRY_COMPARE(rig.infoLine(0), QString("SerialNumber: SA"));
    rig.select(1);
    QTRY_COMPARE(rig.infoLine(0), QString("SerialNumber: SC"));
    QCOMPARE(rig.infoLine(4), QString("Temperature: 50"));
    rig.click(TMainForm::Monitor);
    QTRY_COMPARE(rig.attributes().topLevelItemCount(), 2);
}

QTEST_MAIN(RenumberedDriveTest)
#include "renumbered_drive_test.moc"
