// SPDX-License-Identifier: GPL-3.0-or-later
// A drive's logs from the information page: the button reads them when clicked and opens them
// in a window of their own, readable on light and dark themes; another disk's logs are never
// shown there. A self-test started there with the mouse is followed until it ends, without
// waking the drive should it fall asleep.

#include "drive/ata_log_layout.h"
#include "drive/ata_task_file.h"
#include "palettes.h"
#include "readable_texts.h"
#include "ui/drive_info_page.h"
#include "ui/drive_logs_dialog.h"
#include "ui/self_test_panel.h"
#include "window_rig.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>
#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>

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

// What the window's starter hears, and a drive that takes each test: its SMART READ DATA says
// the test runs from then on, with 70% of it left.
class RunningDrive final : public SelfTestStarter {
public:
    RunningDrive(WindowRig& rig, int driveNumber, std::string deviceName)
        : m_rig(rig), m_driveNumber(driveNumber), m_deviceName(std::move(deviceName))
    {
    }
    SelfTestStart start(int driveNumber, SelfTestKind kind) override
    {
        const std::lock_guard lock(m_mutex);
        m_started.emplace_back(driveNumber, kind);
        if (driveNumber == m_driveNumber && kind != SelfTestKind::Abort) {
            ExecutionStatus(m_rig, driveNumber) = 0xF7;
        }
        return {IoStatus::success(), m_deviceName};
    }
    std::vector<std::pair<int, SelfTestKind>> started()
    {
        const std::lock_guard lock(m_mutex);
        return m_started;
    }
    static std::uint8_t& ExecutionStatus(WindowRig& rig, int driveNumber)
    {
        return (*rig.monitor.drives->drive(driveNumber)
                     .devices[0]
                     ->attributes.bytes)[SmartCapabilityLayout::kSelfTestExecution];
    }

private:
    WindowRig& m_rig;
    int m_driveNumber;
    std::string m_deviceName;
    std::mutex m_mutex;
    std::vector<std::pair<int, SelfTestKind>> m_started;
};

// A drive that runs short, extended and conveyance tests, the short one in 2 minutes.
void RunSelfTests(WindowRig& rig, int driveNumber)
{
    Sector& smartData = *rig.monitor.drives->drive(driveNumber).devices[0]->attributes.bytes;
    smartData[SmartCapabilityLayout::kOfflineCapability] = 0x7B;
    smartData[372] = 2;
    smartData[373] = 95;
    smartData[374] = 5;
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
    void aSelfTestStartedWithTheMouseIsFollowedToItsEnd_data();
    void aSelfTestStartedWithTheMouseIsFollowedToItsEnd();
    void aTestSentToAnotherDiskIsSaidSo();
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
        // A window that cannot start tests (recorded drives) shows no button for them.
        QVERIFY(!dialog->selfTestPanel().isVisibleTo(dialog));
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

void DriveLogsWindowTest::aSelfTestStartedWithTheMouseIsFollowedToItsEnd_data()
{
    theButtonOpensTheDrivesLogs_data();
}

void DriveLogsWindowTest::aSelfTestStartedWithTheMouseIsFollowedToItsEnd()
{
    QFETCH(QPalette, palette);
    QFETCH(QString, look);
    const QPalette saved = QApplication::palette();
    QApplication::setPalette(palette);
    {
        WindowRig rig;
        RigDrive disk{"TESTED DISK", 38, {{9, false, 100, 100, 0, 4660}}};
        disk.deviceName = "sdb";
        rig.monitor.setDrive(0, {"OTHER DISK", 36, {{9, false, 100, 100, 0, 1}}});
        rig.monitor.setDrive(1, disk);
        KeepQemuLogs(rig, 1);
        RunSelfTests(rig, 1);
        auto starter = std::make_shared<RunningDrive>(rig, 1, "sdb");
        rig.selfTestStarter = starter;
        TMainForm& form = StartShown(rig);
        rig.select(1);
        QTRY_COMPARE(rig.infoLine(0), QString("SerialNumber: S-TESTED DISK"));
        DriveLogsDialog* dialog = OpenLogs(form);
        QVERIFY(dialog != nullptr);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        SelfTestPanel& panel = dialog->selfTestPanel();
        QVERIFY(panel.isVisible());
        QPushButton& shortTest = panel.button(SelfTestKind::Short);
        QCOMPARE(shortTest.text(), QString("Short test (about 2 min)"));
        QCOMPARE(panel.button(SelfTestKind::Extended).text(),
                 QString("Extended test (about 95 min)"));
        QVERIFY(shortTest.isEnabled());
        QVERIFY(!panel.button(SelfTestKind::Abort).isEnabled());

        QTest::mouseClick(&shortTest, Qt::LeftButton);
        QTRY_VERIFY(panel.running());
        QCOMPARE(starter->started(),
                 (std::vector<std::pair<int, SelfTestKind>>{{1, SelfTestKind::Short}}));
        QTRY_COMPARE(panel.progress().value(), 30);
        QVERIFY(panel.progress().isVisible());
        QVERIFY2(panel.status().text().startsWith("A self-test is running: 70% remaining."),
                 qPrintable(panel.status().text()));
        QVERIFY(!shortTest.isEnabled());
        QVERIFY(panel.button(SelfTestKind::Abort).isEnabled());
        QStringList unreadable = UnreadableTexts(*dialog);
        QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join("; ")));
        QDir().mkpath(TOVALIN_SCREENSHOTS);
        QVERIFY(dialog->grab().save(QString(TOVALIN_SCREENSHOTS) + "/self-test-running-" + look +
                                    ".png"));
        // The start is in the event log under the drive's row.
        const auto& events = rig.monitor.engine().eventLog().records();
        QVERIFY(std::any_of(events.begin(), events.end(), [](const auto& record) {
            return record.Title == "Self-test started" &&
                   record.Description.find("TESTED DISK short test") != std::string::npos;
        }));

        // While it runs the window asks the power mode first; asleep, the drive is left alone.
        std::atomic<int> powerQuestions = 0;
        std::atomic<bool> asleep = true;
        std::atomic<bool> finished = false;
        rig.monitor.drives->setStepHook([&](DriveStep step, int n, int) {
            if (n != 1) {
                return;
            }
            if (step == DriveStep::CheckPowerMode) {
                ++powerQuestions;
            }
            // The drive's state changes between reads, on the reading thread.
            if (step == DriveStep::Open) {
                rig.monitor.drives->drive(1).powerModeCount = asleep ? 0x00 : 0xFF;
                if (finished) {
                    RunningDrive::ExecutionStatus(rig, 1) = 0x00; // completed without error
                }
            }
        });
        QTRY_VERIFY(powerQuestions >= 2);
        QTRY_VERIFY(panel.status().text().startsWith("The drive is asleep (standby)"));
        const std::size_t whileAsleep = rig.monitor.drives->sentCommands().size();
        QTest::qWait(200);
        const auto commands = rig.monitor.drives->sentCommands();
        QVERIFY2(std::all_of(commands.begin() + static_cast<std::ptrdiff_t>(whileAsleep),
                             commands.end(),
                             [](const SentCommand& sent) {
                                 return PermittedAtaCommand(sent.request.registers) ==
                                        AtaCommand::CheckPowerMode;
                             }),
                 "a sleeping drive was sent more than the power-mode question");
        asleep = false;
        finished = true;
        QTRY_VERIFY(!panel.running());
        QTRY_VERIFY2(panel.status().text().startsWith("Last self-test: Completed without error"),
                     qPrintable(panel.status().text()));
        QVERIFY(!panel.progress().isVisible());
        QVERIFY(shortTest.isEnabled());
        unreadable = UnreadableTexts(*dialog);
        QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join("; ")));
        QVERIFY(
            dialog->grab().save(QString(TOVALIN_SCREENSHOTS) + "/self-test-done-" + look + ".png"));
        dialog->close();
        rig.form.reset();
    }
    QApplication::setPalette(saved);
}

// The command went to another disk than the row's (the disks were numbered anew meanwhile): the
// window says so and numbers the drives again rather than follow another disk's test.
void DriveLogsWindowTest::aTestSentToAnotherDiskIsSaidSo()
{
    WindowRig rig;
    RigDrive disk{"TESTED DISK", 38, {{9, false, 100, 100, 0, 1}}};
    disk.deviceName = "sda";
    rig.monitor.setDrive(0, disk);
    KeepQemuLogs(rig, 0);
    RunSelfTests(rig, 0);
    rig.selfTestStarter = std::make_shared<RunningDrive>(rig, 5, "sdc");
    TMainForm& form = StartShown(rig);
    QTRY_COMPARE(rig.infoLine(0), QString("SerialNumber: S-TESTED DISK"));
    DriveLogsDialog* dialog = OpenLogs(form);
    QVERIFY(dialog != nullptr);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QTest::mouseClick(&dialog->selfTestPanel().button(SelfTestKind::Extended), Qt::LeftButton);
    QTRY_VERIFY2(dialog->selfTestPanel().status().text().contains("went to sdc, not to this drive"),
                 qPrintable(dialog->selfTestPanel().status().text()));
    QVERIFY(!dialog->selfTestPanel().running());
    dialog->close();

    // A window opened before the disks were numbered anew sends nothing: its number may name
    // another disk by now.
    auto starter = std::make_shared<RunningDrive>(rig, 0, "sda");
    WindowRig later;
    later.monitor.setDrive(0, disk);
    KeepQemuLogs(later, 0);
    RunSelfTests(later, 0);
    later.selfTestStarter = starter;
    TMainForm& shown = StartShown(later);
    QTRY_COMPARE(later.infoLine(0), QString("SerialNumber: S-TESTED DISK"));
    dialog = OpenLogs(shown);
    QVERIFY(dialog != nullptr);
    RigDrive other{"OTHER DISK", 30, {{9, false, 100, 100, 0, 1}}};
    other.deviceName = "sdb";
    later.monitor.setDrives({other, disk});
    later.monitor.engine().redetect();
    QTRY_VERIFY(!later.monitor.engine().redetecting());
    QTest::mouseClick(&dialog->selfTestPanel().button(SelfTestKind::Short), Qt::LeftButton);
    QTRY_VERIFY2(dialog->selfTestPanel().status().text().contains("numbered anew since this "
                                                                  "window opened"),
                 qPrintable(dialog->selfTestPanel().status().text()));
    QVERIFY(starter->started().empty());
    dialog->close();
}

QTEST_MAIN(DriveLogsWindowTest)
#include "drive_logs_window_test.moc"
