// SPDX-License-Identifier: GPL-3.0-or-later
// The window on five replayed drives: two of one model, one failing an attribute, one that
// answers no read at all, and one more. Every drive has its row, its drive number, its icon,
// its line in the graph, and its own settings and colour.

#include "notify/drive_tray_icons.h"
#include "support/drive_states.h"
#include "support/recorded_tray_icons.h"
#include "ui/monitor_settings_page.h"
#include "ui/performance_page.h"
#include "ui/preferences_page.h"
#include "ui/strip_chart.h"
#include "window_rig.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

using namespace tovalin;
using namespace tovalin::testing;

namespace {

// The position in this list is both the drive number and the expected row, so its order must match
// the setDrive calls in FiveDrives. TWIN stands at 0 and 4, so a lookup by model alone cannot tell
// those two apart.
const QStringList kModels = {"TWIN", "FAILING", "UNREADABLE", "FOURTH", "TWIN"};
// Expected reading per row, in the order of kModels. Row 2 is 0 although its drive is set up with
// 35, because that drive fails before a temperature can be shown.
const int kTemperatures[] = {40, 36, 0, 44, 31};

struct FiveDrives : WindowRig {
    FiveDrives()
    {
        monitor.setDrive(0, {"TWIN", 40, {{1}}});
        monitor.setDrive(1, {"FAILING", 36, {{1}, failing(10)}});
        monitor.setDrive(2, {"UNREADABLE", 35, {{1}}});
        // With Identify failing, the 35 set just above never reaches the window: the tests expect
        // 0 as the temperature and an empty status for this row.
        monitor.drives->failStep(2, DriveStep::Identify, -1, {ENOTTY});
        monitor.setDrive(3, {"FOURTH", 44, {{1}, {9, false}}});
        monitor.setDrive(4, {"TWIN", 31, {{1}}});
    }
};

} // namespace

class ManyDrivesTest : public QObject {
    Q_OBJECT

private slots:
    void everyDriveHasItsRow();
    void listScrollsWhenTheRowsDoNotFit();
    void trayIconForEveryWatchedDrive();
    void graphHasALinePerDrive();
    void settingsAndColourOfTheFourthDrive();
};

void ManyDrivesTest::everyDriveHasItsRow()
{
    FiveDrives rig;
    TMainForm& form = rig.start();
    const QAbstractItemModel& rows = *form.driveList()->model();
    QCOMPARE(rows.rowCount(), 5);
    for (int row = 0; row < 5; ++row) {
        QCOMPARE(rows.index(row, DriveListModel::ModelColumn).data().toString(), kModels[row]);
        QCOMPARE(rows.index(row, DriveListModel::TempColumn).data().toString(),
                 QString::number(kTemperatures[row]));
        // Row and drive number agree for all five, so the unreadable drive must keep its place and
        // not shift the ones after it.
        QCOMPARE(rig.monitor.engine().driveList().row(row).driveNumber, row);
    }
    QCOMPARE(rows.index(1, DriveListModel::StatusColumn).data().toString(), QString("Warning"));
    QCOMPARE(rows.index(2, DriveListModel::StatusColumn).data().toString(), QString());
    rig.select(4);
    // Only this line is waited for; the temperature is then compared at once, so both must be
    // filled in by then. The serial holds no drive number, which leaves 31 against 40 to tell the
    // twins apart.
    QTRY_COMPARE(rig.infoLine(0), QString("SerialNumber: S-TWIN"));
    QCOMPARE(rig.infoLine(4), QString("Temperature: 31")); // drive 4, not its twin
}

void ManyDrivesTest::listScrollsWhenTheRowsDoNotFit()
{
    WindowRig rig;
    constexpr int kDrives = 12; // more than the list shows at any font
    for (int n = 0; n < kDrives; ++n) {
        // Each drive gets its own temperature, so the reading identifies the row: the last one, n
        // = 11, gives 30 + 11 = 41, the value checked at the end.
        rig.monitor.setDrive(n, {"DRIVE " + std::to_string(n), 30 + n, {}});
    }
    TMainForm& form = rig.start();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    DriveListView& list = *form.driveList();
    const QModelIndex last = list.model()->index(kDrives - 1, 0);
    // The last row has to start out of sight, or finding it in view after the selection would
    // prove nothing about scrolling.
    QVERIFY(!list.viewport()->rect().contains(list.visualRect(last)));
    QVERIFY(list.verticalScrollBar()->maximum() > 0);
    QCOMPARE(list.horizontalScrollBar()->maximum(), 0); // the scroll bar costs no column
    rig.select(kDrives - 1);
    QVERIFY(list.viewport()->rect().contains(list.visualRect(last)));
    QTRY_COMPARE(rig.infoLine(4), QString("Temperature: 41"));
}

void ManyDrivesTest::trayIconForEveryWatchedDrive()
{
    FiveDrives rig;
    for (const QString& model : kModels) {
        // The key is made from the model alone, so five names open four keys and both TWIN drives
        // share one.
        rig.monitor.settings().OpenKey(layout::DriveKey(model.toStdString()), true);
    }
    rig.monitor.writeSetting("FOURTH", 0x0000FF); // red
    rig.start();
    RecordedIcons factory;
    DriveTrayIcons icons(rig.monitor.engine().driveList(), rig.monitor.settingsFile, factory,
                         [](bool) {});
    // The icons are renewed once with the starting readings, then again after the poll, so drive 3
    // must go from 44 to 47 for the texts below to match.
    icons.TaryReNew(true);
    rig.monitor.setTemperature(3, 47);
    QVERIFY(rig.monitor.poll());
    icons.TaryReNew(false);

    const std::string texts[] = {"40", "36", "0", "47", "31"};
    // The drive number appears only where two drives share a model; a model that occurs once
    // stands alone.
    const std::string toolTips[] = {"TWIN (drive 0)", "FAILING", "UNREADABLE", "FOURTH",
                                    "TWIN (drive 4)"};
    for (int row = 0; row < 5; ++row) {
        const auto* icon = static_cast<const RecordedIcon*>(icons.icon(row));
        // The cast passes a null pointer through unchanged, so a missing icon is caught here
        // before it is dereferenced.
        QVERIFY(icon != nullptr);
        QVERIFY(icon->visible);
        QCOMPARE(icon->text, texts[row]);
        QCOMPARE(icon->toolTip, toolTips[row]);
        QCOMPARE(icon->colour, row == 3 ? 0x0000FF : layout::DefaultTrayColour);
    }
}

void ManyDrivesTest::graphHasALinePerDrive()
{
    FiveDrives rig;
    TMainForm& form = rig.start();
    PerformancePage& graph = *form.performancePage();
    const QTreeWidget& legend = *graph.legend();
    QCOMPARE(legend.topLevelItemCount(), 5);
    for (int row = 0; row < 5; ++row) {
        QCOMPARE(legend.topLevelItem(row)->text(0), kModels[row]);
        QCOMPARE(legend.topLevelItem(row)->foreground(0).color(), StripChart::lineColour(row));
    }
    graph.tick(); // the lines take the "Temp" column for the next tick
    for (int line = 0; line < StripChart::kLineCount; ++line) {
        QCOMPARE(graph.chart()->position(line), line < 5 ? kTemperatures[line] : 0);
    }
}

void ManyDrivesTest::settingsAndColourOfTheFourthDrive()
{
    FiveDrives rig;
    TMainForm& form = rig.start();
    // The drive is selected before the settings page is opened, since the page shows the selected
    // drive: 44 is the reading of drive 3.
    rig.select(3);
    rig.click(TMainForm::Setting);
    MonitorSettingsPage& settings = *form.settingsPage();
    QCOMPARE(settings.currentTemperature()->text(), QString("44"));
    QTRY_COMPARE(settings.attributes()->count(), 3); // its own two and the temperature
    settings.attributes()->setCurrentRow(0);
    QCOMPARE(settings.attributes()->currentItem()->text(), QString("Temperature Celcius"));
    settings.temperatureLimit()->setText("46");
    settings.okButton()->click();
    // One limit per drive, in row order: 46 lands in slot 3 and the other four stay 0.
    QCOMPARE(TempLimitsOf(rig.monitor.engine().context()),
             (std::vector<std::int32_t>{0, 0, 0, 46, 0}));
    SettingsStore& store = rig.monitor.settings();
    // ReadInteger takes only a value name and reads from the key opened last, so the drive's key
    // is opened here and the general settings key further down.
    QVERIFY(store.OpenKey(layout::DriveKey("FOURTH"), false));
    QCOMPARE(store.ReadInteger("Temperature"), 46);

    rig.click(TMainForm::Preference);
    PreferencesPage& preferences = *form.preferencesPage();
    QComboBox& colours = *preferences.driveColours();
    QCOMPARE(colours.count(), 5);
    for (int position = 0; position < 5; ++position) {
        QCOMPARE(colours.itemText(position), kModels[position]);
    }
    // A fixed blue takes the place of a user's choice, so btnColorClick can run unattended.
    preferences.setColourChooser([](const QColor&) { return QColor(0, 0, 255); });
    colours.setCurrentIndex(3);
    preferences.cbDriveColorSelect();
    preferences.btnColorClick(); // pending for the fourth drive only
    // Moving to another drive and back shows that the pending blue belongs to one entry: drive 1
    // still previews yellow, and drive 3 has kept its blue.
    colours.setCurrentIndex(1);
    preferences.cbDriveColorSelect();
    QCOMPARE(preferences.preview(), QColor(Qt::yellow));
    colours.setCurrentIndex(3);
    preferences.cbDriveColorSelect();
    QCOMPARE(preferences.preview(), QColor(0, 0, 255));
    preferences.btnOptionClick();
    QVERIFY(store.OpenKey(layout::SettingsKey, false));
    // The stored integer has red in the low byte and blue in the high one, so QColor(0, 0, 255) is
    // saved as 0xFF0000, while 0x0000FF in the tray test is red.
    QCOMPARE(store.ReadInteger("FOURTH"), 0xFF0000);
    // Drives whose colour was not changed get no value at all. Three names cover the four other
    // drives, as the value is named by model.
    for (const char* other : {"TWIN", "FAILING", "UNREADABLE"}) {
        QVERIFY(!store.ValueExists(other));
    }
}

QTEST_MAIN(ManyDrivesTest)
#include "many_drives_test.moc"
