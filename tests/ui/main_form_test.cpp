// SPDX-License-Identifier: GPL-3.0-or-later
// The window on replayed drives: start-up, closing, navigation, the information and attribute
// pages, and reads that are slow or no longer wanted.

#include "palettes.h"
#include "platform/recorded/recorded_nvme.h"
#include "readable_texts.h"
#include "ui/attribute_page.h"
#include "ui/drive_info_page.h"
#include "ui/drive_list_view.h"
#include "ui/main_form.h"
#include "ui/navigation_bar.h"
#include "ui/performance_page.h"
#include "ui/preferences_page.h"
#include "ui/row_colours.h"
#include "window_rig.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>
#include <sys/stat.h>

using namespace tovalin;
using namespace tovalin::testing;

class MainFormTest : public QObject {
    Q_OBJECT

private slots:
    void startUpRestoresWatchedRowsAndFillsTheFirstDrive();
    void startUpShowsTheWindowWhileDrivesAreOut_data();
    void startUpShowsTheWindowWhileDrivesAreOut();
    void healthTimerFollowsRTimer_data();
    void healthTimerFollowsRTimer();
    void closeAsksAndExitDoesNot();
    void onlyTheDrivePagesReadADrive();
    void pagesShowAHealthyAndAFailingDrive();
    void twoDrivesOfOneModelShowTheirOwnDrive();
    void aFontTooLargeForTheScreenKeepsTheWindowOnIt();
    void everyPageShowsTheRowChosenWithTheMouseOrKeys();
    void badSectorsNeverLookPlainlyHealthy();
    void everyTextIsReadableOnLightAndDarkPalettes_data();
    void everyTextIsReadableOnLightAndDarkPalettes();
    void theDriveListsCheckBoxesStayVisibleOnDarkPalettes_data();
    void theDriveListsCheckBoxesStayVisibleOnDarkPalettes();
    void noDriveLeavesThePagesAsDesigned();
    void aSlowReadKeepsTheWindowResponsiveAndLandsOnItsRow();
    void aReadForARowNoLongerSelectedIsDropped();
    void modelColumnKeepsItsDesignWidth();
    void nvmeDriveBesideAnAtaDrive();
};

void MainFormTest::startUpRestoresWatchedRowsAndFillsTheFirstDrive()
{
    WindowRig rig;
    rig.monitor.setDrive(0, {"KEYED DRIVE", 41, {}});
    rig.monitor.setDrive(1, {"NEW DRIVE", 33, {}});
    rig.monitor.writeDriveSetting("KEYED DRIVE", "Temperature", 50);
    TMainForm& form = rig.start();

    QCOMPARE(form.windowTitle(), QString("Larkwell Tovalin Personal "));
    QCOMPARE(form.activePage(), int(TMainForm::PageInfo));
    const DriveListModel& rows = rig.monitor.engine().driveList();
    QVERIFY(rows.row(0).watched);
    QVERIFY(!rows.row(1).watched); // its key is made by the default settings, for the next start
    QVERIFY(rig.monitor.settings().OpenKey(layout::DriveKey("NEW DRIVE"), false));
    QCOMPARE(form.driveList()->selectedRow(), 0);
    QTRY_COMPARE(rig.infoLine(0), QString("SerialNumber: S-KEYED DRIVE"));
    QCOMPARE(rig.infoLine(4), QString("Temperature: 41"));
}

void MainFormTest::startUpShowsTheWindowWhileDrivesAreOut_data()
{
    QTest::addColumn<int>("held");
    QTest::addColumn<QStringList>("listedMeanwhile");
    QTest::newRow("drive 1 hangs") << 1 << QStringList{"DRIVE 0", "DRIVE 2"};
    QTest::newRow("the helper waits for a password")
        << int(HeldDrive::kEveryDrive) << QStringList{};
}

// Three drives with a failing attribute, "MessageWhenStart" and "Log" on, and a log from an
// earlier run. While a read is held the window is up and turning, the drives already back have
// their rows, and a drive's notices wait for the lower-numbered drives' (drive 2 was back before
// drive 1); the log file is written once, when every drive is back, by appending.
void MainFormTest::startUpShowsTheWindowWhileDrivesAreOut()
{
    QFETCH(int, held);
    QFETCH(QStringList, listedMeanwhile);
    WindowRig rig;
    for (int n = 0; n < 3; ++n) {
        rig.monitor.setDrive(n, {"DRIVE " + std::to_string(n), 30 + n, {failing(5)}});
    }
    rig.monitor.writeSetting("MessageWhenStart", 1);
    rig.monitor.writeSetting("Log", 1);
    const std::string earlier = "[1.1.2026 10:00:00]Warning>OLD DRIVE Spin Retry Count\r\n";
    WriteFileBytes(rig.monitor.logFile, earlier);
    struct stat before {};
    QCOMPARE(::stat(rig.monitor.logFile.c_str(), &before), 0);

    HeldDrive hold(*rig.monitor.drives, held);
    TMainForm& form = rig.begin();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTRY_VERIFY(hold.entered() > 0);
    const DriveListModel& rows = rig.monitor.engine().driveList();
    const auto captions = [&rows] {
        QStringList listed;
        for (int row = 0; row < rows.size(); ++row) {
            listed << QString::fromStdString(rows.row(row).caption);
        }
        return listed;
    };
    QTRY_COMPARE(captions(), listedMeanwhile);
    const auto popup = [](int n) {
        return Popup{"Hard Disk DRIVE " + std::to_string(n) + "  Warning Please check", "Tovalin"};
    };
    const std::vector<Popup> noticedMeanwhile =
        listedMeanwhile.isEmpty() ? std::vector<Popup>{} : std::vector<Popup>{popup(0)};
    QCOMPARE(rig.monitor.user.popups, noticedMeanwhile);
    QCOMPARE(rig.monitor.engine().eventLog().records().size(), 1 + noticedMeanwhile.size());
    QCOMPARE(ReadFileBytes(rig.monitor.logFile), earlier);
    QVERIFY(!rig.monitor.engine().pollTimer().isActive()); // the poll waits for detection
    QVERIFY(form.isVisible());

    hold.release();
    rig.settle();
    QCOMPARE(captions(), (QStringList{"DRIVE 0", "DRIVE 1", "DRIVE 2"}));
    QCOMPARE(rig.monitor.user.popups, (std::vector<Popup>{popup(0), popup(1), popup(2)}));
    const std::string file = ReadFileBytes(rig.monitor.logFile);
    QVERIFY(file.starts_with(earlier));
    std::vector<std::string> described;
    for (const LogRecord& record : EventLog::parseText(file)) {
        described.push_back(record.Description);
    }
    QCOMPARE(described, (std::vector<std::string>{"OLD DRIVE Spin Retry Count",
                                                  "DRIVE 0 Reallocated Sector Count",
                                                  "DRIVE 1 Reallocated Sector Count",
                                                  "DRIVE 2 Reallocated Sector Count"}));
    struct stat after {};
    QCOMPARE(::stat(rig.monitor.logFile.c_str(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino); // appended, not replaced
    QCOMPARE(rig.monitor.engine().driveList().row(0).temp, std::string("30"));
    QTRY_COMPARE(rig.infoLine(0), QString("SerialNumber: S-DRIVE 0"));
}

void MainFormTest::healthTimerFollowsRTimer_data()
{
    QTest::addColumn<int>("stored"); // -1: no value
    QTest::addColumn<bool>("active");
    QTest::newRow("ten minutes") << 600000 << true;
    QTest::newRow("zero") << 0 << false;
    QTest::newRow("missing") << -1 << false;
}

void MainFormTest::healthTimerFollowsRTimer()
{
    QFETCH(int, stored);
    QFETCH(bool, active);
    WindowRig rig;
    rig.monitor.setDrive(0, {"DRIVE", 35, {}});
    if (stored >= 0) {
        rig.monitor.writeSetting("RTimer", stored);
    }
    rig.start();
    QCOMPARE(rig.monitor.engine().healthTimer().isActive(), active);
    if (active) {
        QCOMPARE(rig.monitor.engine().healthTimer().interval(), stored);
    }
}

void MainFormTest::closeAsksAndExitDoesNot()
{
    WindowRig rig;
    rig.monitor.setDrive(0, {"DRIVE", 35, {}});
    TMainForm& form = rig.start();
    rig.monitor.engine().resumePoll();
    form.show();
    QSignalSpy ends(&form, &TMainForm::programEnds);

    rig.closeAnswer = false;
    QVERIFY(!form.close());
    QCOMPARE(rig.questions, 1);
    QVERIFY(form.isVisible());
    QVERIFY(rig.monitor.engine().pollTimer().isActive());
    QCOMPARE(ends.count(), 0);

    rig.closeAnswer = true;
    QVERIFY(form.close());
    QCOMPARE(rig.questions, 2);
    QVERIFY(!rig.monitor.engine().pollTimer().isActive());
    QCOMPARE(ends.count(), 1);

    WindowRig exiting;
    exiting.monitor.setDrive(0, {"DRIVE", 35, {}});
    TMainForm& other = exiting.start();
    other.show();
    QSignalSpy otherEnds(&other, &TMainForm::programEnds);
    other.exitWithoutQuestion();
    QCOMPARE(otherEnds.count(), 1);
    QVERIFY(other.close()); // the window goes without a question
    QCOMPARE(exiting.questions, 0);
}

void MainFormTest::onlyTheDrivePagesReadADrive()
{
    WindowRig rig;
    rig.monitor.setDrive(0, {"DRIVE", 35, {}});
    TMainForm& form = rig.start();
    QVERIFY(rig.readsSettle());

    struct Case {
        TMainForm::Item item;
        int page;
        bool reads;
    };
    const Case cases[] = {
        {TMainForm::Performance, TMainForm::PageGraph, false},
        {TMainForm::About, TMainForm::PageAbout, false},
        {TMainForm::Preference, TMainForm::PagePreference, false},
        {TMainForm::Setting, TMainForm::PageSettings, true}, // its attribute list
        {TMainForm::Apply, TMainForm::PageSettings, false},  // "Apply" keeps the page
        {TMainForm::Monitor, TMainForm::PageAttributes, true},
        {TMainForm::Infomation, TMainForm::PageInfo, true},
    };
    for (const Case& c : cases) {
        const std::size_t before = rig.driveOpens();
        rig.click(c.item);
        QVERIFY(rig.readsSettle());
        QCoreApplication::processEvents();
        QCOMPARE(form.activePage(), c.page);
        QCOMPARE(rig.driveOpens() > before, c.reads);
    }
    QCOMPARE(rig.applies, 1);

    // A click on the list while the about page shows reads nothing either.
    rig.click(TMainForm::About);
    const std::size_t before = rig.driveOpens();
    rig.select(0);
    QVERIFY(rig.readsSettle());
    QCOMPARE(rig.driveOpens(), before);
}

void MainFormTest::pagesShowAHealthyAndAFailingDrive()
{
    WindowRig rig;
    rig.monitor.setDrive(0, {"HEALTHY DRIVE", 38, {{9, false, 100, 100, 0, 1ull << 32}}});
    rig.monitor.setDrive(1, {"FAILING DRIVE", 44, {{1, false}, failing(5), {12, false}}});
    rig.monitor.sizes.sizes[1] = 2'000'398'934'016;
    TMainForm& form = rig.start();

    QTRY_COMPARE(rig.infoLine(6), QString("Size: 465GB"));
    QCOMPARE(form.infoPage()->lines(),
             QStringList({"SerialNumber: S-HEALTHY DRIVE", "FirmwareRev: 1",
                          "ModelNumber: HEALTHY DRIVE", "PowerCycles: 0", "Temperature: 38",
                          "HoursRunning: 0", "Size: 465GB", "Manufacture: "}));
    QVERIFY(!form.infoPage()->failure()->isVisibleTo(&form));

    // The drive list: green for "OK", red bold for the others.
    const QAbstractItemModel& list = *form.driveList()->model();
    QCOMPARE(list.index(0, 3).data().toString(), QString("OK"));
    QCOMPARE(list.index(0, 0).data(Qt::ForegroundRole).value<QColor>(), rowcolours::Green);
    QVERIFY(!list.index(0, 0).data(Qt::FontRole).value<QFont>().bold());
    QCOMPARE(list.index(1, 3).data().toString(), QString("Warning"));
    QCOMPARE(list.index(1, 2).data(Qt::ForegroundRole).value<QColor>(), rowcolours::Red);
    QVERIFY(list.index(1, 2).data(Qt::FontRole).value<QFont>().bold());

    rig.click(TMainForm::Monitor);
    QTRY_COMPARE(rig.attributes().topLevelItemCount(), 2);
    QTreeWidgetItem* raw = rig.attributes().topLevelItem(1);
    QCOMPARE(raw->text(AttributePage::Name), QString("Power On Count"));
    QCOMPARE(raw->text(AttributePage::RawValue), QString("4294967296"));

    rig.select(1);
    QTRY_COMPARE(rig.attributes().topLevelItemCount(), 4);
    struct Row {
        QString name, state;
        bool red, grey;
    };
    const Row expected[] = {{"Temperature Celcius", "Always passes", false, true},
                            {"Raw Read Error Rate", "Always passes", false, false},
                            {"Reallocated Sector Count", "Failing Now", true, true},
                            {"Power Cycle Count", "Always passes", false, false}};
    for (int i = 0; i < 4; ++i) {
        const QTreeWidgetItem* item = rig.attributes().topLevelItem(i);
        QCOMPARE(item->text(AttributePage::Name), expected[i].name);
        QCOMPARE(item->text(AttributePage::State), expected[i].state);
        QCOMPARE(item->foreground(AttributePage::Worst).color(),
                 expected[i].red ? rowcolours::Red : rowcolours::Green);
        QCOMPARE(item->font(AttributePage::Worst).bold(), expected[i].red);
        QCOMPARE(item->background(AttributePage::Worst).color() == rowcolours::LightGrey,
                 expected[i].grey);
    }
    rig.click(TMainForm::Infomation);
    QTRY_COMPARE(rig.infoLine(0), QString("SerialNumber: S-FAILING DRIVE"));
    QCOMPARE(rig.infoLine(6), QString("Size: 1863GB"));
}

void MainFormTest::twoDrivesOfOneModelShowTheirOwnDrive()
{
    WindowRig rig;
    rig.monitor.setDrive(0, {"TWIN", 30, {}});
    rig.monitor.setDrive(1, {"TWIN", 45, {}});
    TMainForm& form = rig.start();
    QTRY_COMPARE(rig.infoLine(4), QString("Temperature: 30"));
    rig.select(1);
    QTRY_COMPARE(rig.infoLine(4), QString("Temperature: 45"));
    rig.select(0);
    QTRY_COMPARE(rig.infoLine(4), QString("Temperature: 30"));
    QCOMPARE(form.driveList()->model()->rowCount(), 2);
}

// A desktop font so large that the window's design cannot fit the screen: the window takes the
// screen's room instead of reaching past its edges, and its rows are still chosen with the
// mouse. (A font that fits leaves the window at the size its contents need: the real-window
// test sees it grow with larger text on its larger screen.)
void MainFormTest::aFontTooLargeForTheScreenKeepsTheWindowOnIt()
{
    const QFont saved = QApplication::font();
    QFont large = saved;
    large.setPointSizeF(saved.pointSizeF() * 3);
    QApplication::setFont(large);
    {
        WindowRig rig;
        for (int n = 0; n < 6; ++n) {
            rig.monitor.setDrive(n, {"DRIVE " + std::to_string(n), 30 + n, {}});
        }
        TMainForm& form = rig.begin(); // shown while the drives are read, as the program does
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        rig.settle();
        const QRect screen = form.screen()->availableGeometry();
        QVERIFY2(form.sizeHint().width() > screen.width(),
                 "the font is meant to be too large for the screen");
        QVERIFY2(screen.contains(form.frameGeometry()), qPrintable(QString("%1,%2 %3x%4 on %5x%6")
                                                                       .arg(form.x())
                                                                       .arg(form.y())
                                                                       .arg(form.width())
                                                                       .arg(form.height())
                                                                       .arg(screen.width())
                                                                       .arg(screen.height())));
        rig.select(5); // scrolled into view, then clicked
        QTRY_COMPARE(rig.infoLine(4), QString("Temperature: 35"));
    }
    QApplication::setFont(saved);
}

// A mouse press makes a row current before it selects it: every page must follow the row the
// click chose, there and back, and a Ctrl+click never leaves the list without a drive.
void MainFormTest::everyPageShowsTheRowChosenWithTheMouseOrKeys()
{
    WindowRig rig;
    rig.monitor.setDrive(0, {"FAILING DRIVE", 44, {failing(5), {9, false, 100, 100, 0, 1111}}});
    rig.monitor.setDrive(1, {"HEALTHY DRIVE", 38, {{9, false, 100, 100, 0, 2222}}});
    rig.monitor.writeDriveSetting("FAILING DRIVE", "Temperature", 50);
    rig.monitor.writeDriveSetting("HEALTHY DRIVE", "Temperature", 60);
    TMainForm& form = rig.start();
    const auto rawOf = [&](const QString& name) {
        const auto found = rig.attributes().findItems(name, Qt::MatchExactly);
        return found.size() == 1 ? found.first()->text(AttributePage::RawValue) : QString();
    };

    rig.click(TMainForm::Monitor);
    QTRY_COMPARE(rawOf("Power On Count"), QString("1111"));
    for (const auto& [row, raw, tableRows] :
         {std::tuple{1, "2222", 2}, std::tuple{0, "1111", 3}, std::tuple{1, "2222", 2}}) {
        rig.select(row);
        QTRY_COMPARE(rawOf("Power On Count"), QString(raw));
        QCOMPARE(rig.attributes().topLevelItemCount(), tableRows);
    }

    rig.click(TMainForm::Infomation);
    QTRY_COMPARE(rig.infoLine(0), QString("SerialNumber: S-HEALTHY DRIVE"));
    rig.select(0);
    QTRY_COMPARE(rig.infoLine(0), QString("SerialNumber: S-FAILING DRIVE"));

    rig.click(TMainForm::Setting);
    QCOMPARE(form.settingsPage()->temperatureLimit()->text(), QString("50"));
    rig.select(1);
    QCOMPARE(form.settingsPage()->temperatureLimit()->text(), QString("60"));
    QTest::keyClick(form.driveList(), Qt::Key_Up);
    QCOMPARE(form.settingsPage()->temperatureLimit()->text(), QString("50"));

    // Ctrl+click on the selected row keeps it selected.
    DriveListView& list = *form.driveList();
    const QRect cell = list.visualRect(list.model()->index(0, DriveListModel::StatusColumn));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier, cell.center());
    QCOMPARE(list.selectedRow(), 0);
    QCOMPARE(form.settingsPage()->temperatureLimit()->text(), QString("50"));
}

// Thresholds of 0 pass whatever the counts: the status stays "OK", but the row is drawn in the
// warning colour and the tooltip and the information page say how many sectors are bad.
void MainFormTest::badSectorsNeverLookPlainlyHealthy()
{
    WindowRig rig;
    rig.monitor.setDrive(0, {"BAD SECTORS",
                             38,
                             {{5, false, 100, 100, 0, 63},
                              {197, false, 100, 100, 0, 529},
                              {198, false, 100, 100, 0, 0}}});
    rig.monitor.setDrive(1, {"HEALTHY", 38, {{5, false, 100, 100, 0, 0}}});
    TMainForm& form = rig.start();
    const QAbstractItemModel& list = *form.driveList()->model();
    const QColor base = form.driveList()->palette().color(QPalette::Base);
    QCOMPARE(list.index(0, DriveListModel::StatusColumn).data().toString(), QString("OK"));
    QCOMPARE(list.index(0, 0).data(Qt::ForegroundRole).value<QColor>(),
             rowcolours::WarningColour(base));
    QVERIFY(!list.index(0, 0).data(Qt::FontRole).value<QFont>().bold());
    QCOMPARE(list.index(1, 0).data(Qt::ForegroundRole).value<QColor>(), rowcolours::Green);
    QCOMPARE(list.index(0, DriveListModel::StatusColumn).data(Qt::ToolTipRole).toString(),
             QString("OK\nBad sectors: 63 reallocated, 529 pending"));
    // A dark theme chosen while the program runs: the orange follows the new background.
    QPalette dark = form.driveList()->palette();
    dark.setColor(QPalette::Base, QColor(35, 35, 35));
    form.driveList()->setPalette(dark);
    QCOMPARE(list.index(0, 0).data(Qt::ForegroundRole).value<QColor>(), rowcolours::WarningOnDark);

    QTRY_COMPARE(rig.infoLine(0), QString("SerialNumber: S-BAD SECTORS"));
    QVERIFY(form.infoPage()->mediaProblems()->isVisibleTo(&form));
    QCOMPARE(form.infoPage()->mediaProblems()->text(),
             QString("Bad sectors: 63 reallocated, 529 pending"));
    // In its attribute table the counts above zero keep their state but not the green, on the
    // light grey stripe as on the plain rows; the count of 0 stays green.
    form.driveList()->setPalette(QApplication::palette());
    rig.click(TMainForm::Monitor);
    QTRY_VERIFY(rig.attributes().topLevelItemCount() > 0);
    const std::map<QString, bool> warned{{"Reallocated Sector Count", true},
                                         {"Current Pending Sector", true},
                                         {"Off-line Uncorrectable", false}};
    int checked = 0;
    for (int row = 0; row < rig.attributes().topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = rig.attributes().topLevelItem(row);
        const auto found = warned.find(item->text(AttributePage::Name));
        if (found == warned.end()) {
            continue;
        }
        ++checked;
        const QColor behind = row % 2 == 0 ? rowcolours::LightGrey : QColor(Qt::white);
        QCOMPARE(item->text(AttributePage::State), QString("Always passes"));
        QCOMPARE(item->foreground(AttributePage::Name).color(),
                 found->second ? rowcolours::WarningOnLight : rowcolours::Green);
        QVERIFY(Contrast(item->foreground(AttributePage::Name).color(), behind) >= 4.5);
    }
    QCOMPARE(checked, 3);
    rig.click(TMainForm::Infomation);
    rig.select(1);
    QTRY_COMPARE(rig.infoLine(0), QString("SerialNumber: S-HEALTHY"));
    QVERIFY(!form.infoPage()->mediaProblems()->isVisibleTo(&form));
}

namespace {

void KeepScreenshot(QWidget& widget, const QString& name)
{
    const QString folder = TOVALIN_SCREENSHOTS;
    QDir().mkpath(folder);
    QVERIFY(widget.grab().save(folder + "/" + name));
}

} // namespace

void MainFormTest::everyTextIsReadableOnLightAndDarkPalettes_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<QString>("look");
    QTest::newRow("light") << LightPalette() << "light";
    QTest::newRow("dark") << GtkDarkPalette() << "dark";
}

// Every page on a light and a dark desktop theme: the rows keep their meaning (green, red,
// orange), and every text the window shows, coloured or not, stands at least 4.5:1 against
// what it is painted on. The pages are kept as screenshots for a person to judge.
void MainFormTest::everyTextIsReadableOnLightAndDarkPalettes()
{
    QFETCH(QPalette, palette);
    QFETCH(QString, look);
    const QPalette saved = QApplication::palette();
    QApplication::setPalette(palette);
    {
        WindowRig rig;
        rig.monitor.setDrive(0, {"FAILING DRIVE", 44, {{9, false, 100, 100, 0, 1}, failing(5)}});
        // Its own verdict in red on the information page.
        rig.monitor.setVerdict(0, std::pair<std::uint8_t, std::uint8_t>(0xF4, 0x2C));
        rig.monitor.setDrive(1, {"BAD SECTORS", 38, {{197, false, 100, 100, 0, 529}}});
        rig.monitor.setDrive(2, {"HEALTHY DRIVE", 36, {{9, false, 100, 100, 0, 1}}});
        rig.monitor.setDrive(3, {"UNREADABLE", 41, {{9, false, 100, 100, 0, 1}}});
        rig.monitor.writeDriveSetting("HEALTHY DRIVE", "Temperature", 50); // a ticked box
        TMainForm& form = rig.start();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QAbstractItemModel& list = *form.driveList()->model();
        QCOMPARE(list.index(0, 0).data(Qt::ForegroundRole).value<QColor>(),
                 rowcolours::TextColour(false, palette.color(QPalette::Base)));
        QCOMPARE(list.index(2, 0).data(Qt::ForegroundRole).value<QColor>(),
                 rowcolours::TextColour(true, palette.color(QPalette::Base)));
        const auto readable = [&](const QString& page) {
            int checked = 0;
            const QStringList unreadable = UnreadableTexts(form, &checked);
            QVERIFY2(unreadable.isEmpty(), qPrintable(page + ": " + unreadable.join("; ")));
            QVERIFY2(checked > 10, qPrintable(page)); // the texts were found at all
            KeepScreenshot(form, "window-" + page + "-" + look + ".png");
        };

        QTRY_COMPARE(rig.infoLine(0), QString("SerialNumber: S-FAILING DRIVE"));
        QTRY_VERIFY(form.infoPage()->verdict()->isVisible());
        readable("information");
        rig.select(1); // the bad sectors' orange line
        QTRY_VERIFY(form.infoPage()->mediaProblems()->isVisible());
        readable("information-bad-sectors");
        rig.monitor.drives->failStep(3, DriveStep::ReadAttributes, 0, {EIO, 1, 0x51});
        rig.select(3); // the red line of a read that failed
        QTRY_VERIFY(form.infoPage()->failure()->isVisible());
        readable("information-unreadable");
        rig.monitor.drives->clearFailures();

        rig.select(0);
        rig.click(TMainForm::Monitor);
        QTRY_COMPARE(rig.attributes().topLevelItemCount(), 3);
        // Every other row is striped, and the failing attribute's red is on the stripe.
        const QTreeWidgetItem* failingRow = rig.attributes().topLevelItem(2);
        QCOMPARE(failingRow->text(AttributePage::State), QString("Failing Now"));
        QVERIFY(failingRow->background(AttributePage::Name).style() != Qt::NoBrush);
        readable("attributes");

        rig.click(TMainForm::Setting);
        // The temperature row, the two attributes and the verdict's row, loaded on a worker.
        QTRY_COMPARE(form.settingsPage()->attributes()->count(), 4);
        readable("settings");
        rig.click(TMainForm::Preference);
        int hints = 0;
        for (const QLabel* hint : form.preferencesPage()->findChildren<QLabel*>()) {
            hints += hint->text() == "Set zero to disable monitor" ? 1 : 0;
        }
        QCOMPARE(hints, 1); // the blue hint is among the texts checked
        readable("preferences");
        rig.click(TMainForm::Performance);
        for (int second = 0; second < 40; ++second) {
            form.performancePage()->tick();
        }
        readable("graph");
        rig.click(TMainForm::About);
        readable("about");
    }
    QApplication::setPalette(saved);
}

void MainFormTest::theDriveListsCheckBoxesStayVisibleOnDarkPalettes_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::newRow("GTK dark") << GtkDarkPalette();
    QPalette black = GtkDarkPalette();
    black.setColor(QPalette::Window, QColor(20, 20, 20));
    black.setColor(QPalette::Base, Qt::black);
    QTest::newRow("black lists") << black;
}

// The unticked box of a drive not watched, on a row neither selected nor current: the
// strongest pixel of its frame must stand 3:1 against the row, or the box cannot be found.
void MainFormTest::theDriveListsCheckBoxesStayVisibleOnDarkPalettes()
{
    QFETCH(QPalette, palette);
    const QPalette saved = QApplication::palette();
    QApplication::setPalette(palette);
    {
        WindowRig rig;
        rig.monitor.setDrive(0, {"DRIVE 0", 40, {}});
        rig.monitor.setDrive(1, {"DRIVE 1", 40, {}});
        TMainForm& form = rig.start();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        DriveListView& list = *form.driveList();
        const QModelIndex unticked = list.model()->index(1, 0);
        QCOMPARE(unticked.data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
        QVERIFY(!list.selectionModel()->isSelected(unticked));
        const QImage picture = list.viewport()->grab().toImage();
        // Where the style puts the box in the cell, left of the drive's name.
        QStyleOptionViewItem cell;
        cell.initFrom(&list);
        cell.rect = list.visualRect(unticked);
        cell.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
        cell.text = unticked.data().toString();
        cell.widget = &list;
        const QRect box =
            list.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &cell, &list);
        QVERIFY(!box.isEmpty());
        const QColor row = palette.color(QPalette::Base);
        double strongest = 1;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                strongest = std::max(strongest, Contrast(QColor(picture.pixel(x, y)), row));
            }
        }
        QVERIFY2(strongest >= 3, qPrintable(QString::number(strongest)));
    }
    QApplication::setPalette(saved);
}

void MainFormTest::noDriveLeavesThePagesAsDesigned()
{
    WindowRig rig;
    TMainForm& form = rig.start();
    QCOMPARE(form.driveList()->selectedRow(), -1);
    for (const auto item : {TMainForm::Monitor, TMainForm::Setting, TMainForm::Infomation}) {
        rig.click(item);
    }
    QVERIFY(rig.readsSettle());
    QCoreApplication::processEvents();
    QCOMPARE(rig.infoLine(0), QString("SerialNumber"));
    QCOMPARE(rig.attributes().topLevelItemCount(), 0);
    QVERIFY(rig.monitor.drives->openedDrives().empty());

    // The empty list says why, in the list's own text colour.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QWidget& viewport = *form.driveList()->viewport();
    const QImage shown = viewport.grab().toImage();
    const QColor base = form.driveList()->palette().color(QPalette::Base);
    int written = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            written += QColor(shown.pixel(x, y)) != base ? 1 : 0;
        }
    }
    QVERIFY2(written > 200, qPrintable(QString::number(written)));
}

void MainFormTest::aSlowReadKeepsTheWindowResponsiveAndLandsOnItsRow()
{
    WindowRig rig;
    rig.monitor.setDrive(0, {"QUICK DRIVE", 30, {}});
    rig.monitor.setDrive(1, {"SLOW DRIVE", 47, {}});
    TMainForm& form = rig.start();
    QTRY_COMPARE(rig.infoLine(0), QString("SerialNumber: S-QUICK DRIVE"));
    HeldDrive held(*rig.monitor.drives, 1);

    rig.select(1);
    QTRY_COMPARE(held.entered(), 1);
    // The window thread goes on while the drive hangs: timers fire, navigation works, and the
    // page shows nothing of the drive selected before.
    QTimer timer;
    QSignalSpy tick(&timer, &QTimer::timeout);
    timer.start(10);
    QVERIFY(tick.wait(2000));
    QCOMPARE(rig.infoLine(0), QString("SerialNumber"));
    rig.click(TMainForm::About);
    rig.click(TMainForm::Infomation); // asks again: waits behind the held read, no pile
    QCOMPARE(rig.reads->running(), 1);

    held.release();
    QTRY_COMPARE(rig.infoLine(0), QString("SerialNumber: S-SLOW DRIVE"));
    QCOMPARE(rig.infoLine(4), QString("Temperature: 47"));
    QCOMPARE(form.driveList()->selectedRow(), 1);
}

void MainFormTest::aReadForARowNoLongerSelectedIsDropped()
{
    WindowRig rig;
    rig.monitor.setDrive(0, {"QUICK DRIVE", 30, {}});
    rig.monitor.setDrive(1, {"SLOW DRIVE", 47, {}});
    rig.start();
    QTRY_COMPARE(rig.infoLine(0), QString("SerialNumber: S-QUICK DRIVE"));
    HeldDrive held(*rig.monitor.drives, 1);

    rig.select(1);
    QTRY_COMPARE(held.entered(), 1);
    rig.select(0); // the quick drive answers while the slow one still hangs
    QTRY_COMPARE(rig.infoLine(0), QString("SerialNumber: S-QUICK DRIVE"));

    held.release();
    QVERIFY(rig.readsSettle());
    QCoreApplication::processEvents();
    QCOMPARE(rig.infoLine(0), QString("SerialNumber: S-QUICK DRIVE"));
}

void MainFormTest::modelColumnKeepsItsDesignWidth()
{
    // At the design's font (13 pixels from line to line) and 96 dpi the columns are the
    // design's: "Model" takes 399 - 10 - 80 - 50 - 80.
    const QFont saved = QApplication::font();
    QFont design = saved;
    design.setPixelSize(10);
    QApplication::setFont(design);
    QVERIFY(QFontMetrics(design).height() <= 13);
    {
        WindowRig rig;
        rig.monitor.setDrive(0, {"ST3500", 35, {}});
        TMainForm& form = rig.start();
        QCOMPARE(form.driveList()->columnWidth(0), 179);
    }
    QApplication::setFont(saved);
}

void MainFormTest::nvmeDriveBesideAnAtaDrive()
{
    WindowRig rig;
    rig.monitor.setDrive(0, {"ATA DRIVE", 38, {}});
    rig.monitor.setDrive(1, {"QEMU NVMe Ctrl", 0, {}});
    const auto folder =
        std::filesystem::path(TOVALIN_FIXTURES) / "nvme" / "QEMU_NVMe_Ctrl--TVN-0002-WARN";
    rig.monitor.drives->drive(1).nvme = RecordedNvme::load(folder); // critical warning bit 2
    TMainForm& form = rig.start();

    const DriveListModel& rows = rig.monitor.engine().driveList();
    QCOMPARE(rows.row(1).temp, std::string("50"));
    QCOMPARE(rows.row(1).status, std::string("Warning"));
    rig.select(1);
    QTRY_COMPARE(rig.infoLine(0), QString("SerialNumber: TVN-0002-WARN"));
    QCOMPARE(rig.infoLine(2), QString("ModelNumber: QEMU NVMe Ctrl"));
    QCOMPARE(rig.infoLine(4), QString("Temperature: 50"));

    rig.click(TMainForm::Monitor);
    QTRY_COMPARE(rig.attributes().topLevelItemCount(), 17);
    const QTreeWidgetItem* warning = rig.attributes().topLevelItem(0);
    QCOMPARE(warning->text(AttributePage::Name), QString("Critical Warning"));
    QCOMPARE(warning->text(AttributePage::RawValue), QString("4"));
    QCOMPARE(warning->text(AttributePage::State), QString("Failing Now"));
    QCOMPARE(warning->foreground(AttributePage::State).color(), rowcolours::Red);
    QCOMPARE(form.driveList()->model()->index(1, 0).data(Qt::ForegroundRole).value<QColor>(),
             rowcolours::Red);
}

QTEST_MAIN(MainFormTest)
#include "main_form_test.moc"
