// SPDX-License-Identifier: GPL-3.0-or-later
// A drive's logs from the information page: the button reads them when clicked and opens them
// in a window of their own, readable on light and dark themes; another disk's logs are never
// shown there.

#include "drive/ata_log_layout.h"
#include "palettes.h"
#include "readable_texts.h"
#include "ui/drive_info_page.h"
#include "ui/drive_logs_dialog.h"
#include "window_rig.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>
#include <fstream>

using namespace tovalin;
using namespace tovalin::testing;

namespace {

Sector QemuLog(const char* name)
{
    Sector sector{};
    std::ifstream in(std::string(TOVALIN_FIXTURES) + "/ata-logs/qemu/" + name, std::ios::binary);
    in.read(reinterpret_cast<char*>(sector.data()), sector.size());
    return sector;
}

// A drive that keeps its logs as QEMU's disk does: the SMART logs, told by SMART READ DATA's
// error logging bit; after a short and an extended test.
void KeepQemuLogs(WindowRig& rig, int driveNumber)
{
    std::optional<RecordedSectors>& sectors = rig.monitor.drives->drive(driveNumber).devices[0];
    (*sectors->attributes.bytes)[SmartCapabilityLayout::kErrorLogCapability] = 1;
    sectors->selfTestLog = {QemuLog("self-test-log.bin"), {}};
    sectors->errorLog = {QemuLog("error-log.bin"), {}};
}

// Clicks the information page's button with the mouse and waits for the window it opens.
DriveLogsDialog* OpenLogs(TMainForm& form)
{
    QSignalSpy shown(&form, &TMainForm::logsShown);
    QPushButton* button = form.infoPage()->logsButton();
    if (!QTest::qWaitFor([&] { return button->isVisible(); })) {
        return nullptr;
    }
    QTest::mouseClick(button, Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return shown.count() == 1; })) {
        return nullptr;
    }
    return qobject_cast<DriveLogsDialog*>(shown.at(0).at(0).value<QWidget*>());
}

TMainForm& StartShown(WindowRig& rig)
{
    TMainForm& form = rig.start();
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
        qWarning("the window was not exposed");
    }
    return form;
}

} // namespace

class DriveLogsWindowTest : public QObject {
    Q_OBJECT

private slots:
    void theButtonOpensTheDrivesLogs_data();
    void theButtonOpensTheDrivesLogs();
    void anotherDisksLogsAreNeverShown();
};

void DriveLogsWindowTest::theButtonOpensTheDrivesLogs_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<QString>("look");
    QTest::newRow("light") << LightPalette() << "light";
    QTest::newRow("dark") << GtkDarkPalette() << "dark";
}

void DriveLogsWindowTest::theButtonOpensTheDrivesLogs()
{
    QFETCH(QPalette, palette);
    QFETCH(QString, look);
    const QPalette saved = QApplication::palette();
    QApplication::setPalette(palette);
    {
        WindowRig rig;
        rig.monitor.setDrive(0, {"LOGGING DISK", 38, {{9, false, 100, 100, 0, 4660}}});
        rig.monitor.setDrive(1, {"NO LOGS", 36, {{9, false, 100, 100, 0, 1}}});
        KeepQemuLogs(rig, 0);
        TMainForm& form = StartShown(rig);
        QTRY_COMPARE(rig.infoLine(0), QString("SerialNumber: S-LOGGING DISK"));
        const std::size_t before = rig.monitor.drives->sentCommands().size();
        DriveLogsDialog* dialog = OpenLogs(form);
        QVERIFY(dialog != nullptr);
        QCOMPARE(dialog->windowTitle(), QString("Logs of LOGGING DISK"));
        // Only the click sent the log reads.
        QVERIFY(rig.monitor.drives->sentCommands().size() > before);
        QTreeWidget& tests = dialog->selfTests();
        QVERIFY(tests.isVisibleTo(dialog));
        QCOMPARE(tests.topLevelItemCount(), 2);
        QCOMPARE(tests.topLevelItem(0)->text(0), QString("Extended offline"));
        QCOMPARE(tests.topLevelItem(0)->text(1), QString("Completed without error"));
        QCOMPARE(tests.topLevelItem(0)->text(3), QString("4660"));
        QCOMPARE(tests.topLevelItem(1)->text(0), QString("Short offline"));
        QCOMPARE(dialog->errorSummary().text(),
                 QString("The drive has logged no error over its life."));
        QVERIFY(!dialog->errors().isVisibleTo(dialog));
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        const QStringList unreadable = UnreadableTexts(*dialog);
        QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join("; ")));
        QDir().mkpath(TOVALIN_SCREENSHOTS);
        QVERIFY(dialog->grab().save(QString(TOVALIN_SCREENSHOTS) + "/drive-logs-" + look + ".png"));
        dialog->close();

        // A drive that keeps no logs says so, its row chosen with the mouse.
        rig.select(1);
        QTRY_COMPARE(rig.infoLine(0), QString("SerialNumber: S-NO LOGS"));
        dialog = OpenLogs(form);
        QVERIFY(dialog != nullptr);
        QVERIFY(!dialog->selfTests().isVisibleTo(dialog));
        QVERIFY2(dialog->selfTestSummary().text().contains("This drive keeps no self-test log"),
                 qPrintable(dialog->selfTestSummary().text()));
        QCOMPARE(dialog->errorSummary().text(), QString("This drive keeps no error log"));
        dialog->close();
        rig.form.reset();
    }
    QApplication::setPalette(saved);
}

// The logs are checked against the drive the page shows: a disk that took its number while the
// logs were read shows nothing of its own.
void DriveLogsWindowTest::anotherDisksLogsAreNeverShown()
{
    WindowRig rig;
    rig.monitor.setDrive(0, {"FIRST DISK", 38, {{9, false, 100, 100, 0, 1}}});
    KeepQemuLogs(rig, 0);
    TMainForm& form = StartShown(rig);
    QTRY_COMPARE(rig.infoLine(0), QString("SerialNumber: S-FIRST DISK"));
    // A disk of the same model with another serial number answers at that number now.
    RigDrive other{"FIRST DISK", 38, {{9, false, 100, 100, 0, 1}}};
    other.serial = "S-OTHER";
    rig.monitor.setDrive(0, other);
    KeepQemuLogs(rig, 0);
    DriveLogsDialog* dialog = OpenLogs(form);
    QVERIFY(dialog != nullptr);
    QVERIFY(!dialog->selfTests().isVisibleTo(dialog));
    QVERIFY(dialog->selfTestSummary().text().startsWith("The logs could not be read: "));
    QCOMPARE(dialog->selfTests().topLevelItemCount(), 0);
    dialog->close();
}

QTEST_MAIN(DriveLogsWindowTest)
#include "drive_logs_window_test.moc"
