// SPDX-License-Identifier: GPL-3.0-or-later
// Disks attached and detached while the monitor runs, heard as disk events. Under the
// monitoring engine with the real settings file, the tray icons and the temperature graph: the
// rows become the disks there are, in their order; a disk that comes is listed (watched when its
// model is, with its limit), one that goes takes its row, icon and graph line with it while its
// settings stay; each graph line keeps its disk's past; and no row ever shows another disk's
// temperature.

#include "monitor/disk_events.h"
#include "notify/drive_tray_icons.h"
#include "settings/alert_action.h"
#include "settings/settings_layout.h"
#include "support/monitor_rig.h"
#include "support/recorded_tray_icons.h"
#include "ui/performance_page.h"
#include "ui/strip_chart.h"

#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <map>

using namespace tovalin;
using namespace tovalin::testing;

namespace {

using Table = std::vector<RigDrive>;

RigDrive Disk(const std::string& model, const std::string& serial, const std::string& name,
              int temperature)
{
    return {model, temperature, {{1}}, serial, name};
}

RigDrive Renamed(RigDrive drive, const std::string& name)
{
    drive.deviceName = name;
    return drive;
}

const RigDrive kA = Disk("ALPHA", "SA", "sda", 30);
const RigDrive kB = Disk("BRAVO", "SB", "sdb", 40);
const RigDrive kC = Disk("CHARLIE", "SC", "sdc", 50);
const RigDrive kTwin1 = Disk("TWIN", "S1", "sdd", 34);
const RigDrive kTwin2 = Disk("TWIN", "S2", "sde", 36);

// The watched models and their temperature limits, just above their disks' temperatures: a
// hotter disk shown under one of their rows would alarm. CHARLIE is not watched.
const std::map<std::string, int> kLimits = {{"ALPHA", 35}, {"BRAVO", 45}, {"TWIN", 41}};

// Every temperature a row shows, from its first to its last, against its own disk's: a row's
// disk is the one it was bound to when it was added.
class ShownTemperatures : public QObject {
public:
    explicit ShownTemperatures(const MonitorContext& context) : m_context(context)
    {
        const DriveListModel& rows = context.rows;
        connect(&rows, &DriveListModel::rowsInserted, this,
                [this](const QModelIndex&, int first, int last) {
                    for (int row = first; row <= last; ++row) {
                        const DriveRow& added = m_context.rows.row(row);
                        m_serialOfRow[added.key] =
                            m_context.drive(added.driveNumber).binding.serial;
                        check(row);
                    }
                });
        connect(&rows, &DriveListModel::dataChanged, this,
                [this](const QModelIndex& first, const QModelIndex& last) {
                    for (int row = first.row(); row <= last.row(); ++row) {
                        check(row);
                    }
                });
    }
    std::vector<std::string> wrong;

private:
    void check(int row)
    {
        const DriveRow& shown = m_context.rows.row(row);
        const std::string& serial = m_serialOfRow.at(shown.key);
        for (const RigDrive& disk : {kA, kB, kC, kTwin1, kTwin2}) {
            if (*disk.serial == serial && shown.temp != "0" &&
                shown.temp != std::to_string(disk.temperature)) {
                wrong.push_back("the row of " + serial + " showed " + shown.temp + " °C");
            }
        }
    }

    const MonitorContext& m_context;
    std::map<std::uint64_t, std::string> m_serialOfRow;
};

// The monitor with its icons and graph, as the program assembles them.
struct Watched {
    MonitorRig rig;
    ShownTemperatures shown{rig.engine().context()};
    RecordedIcons factory;
    DriveTrayIcons icons{rig.engine().driveList(), rig.settingsFile, factory, [](bool) {}};
    PerformancePage graph{rig.engine().driveList()};
    DiskEvents events;

    explicit Watched(const Table& drives)
    {
        rig.setDrives(drives);
        for (const auto& [model, limit] : kLimits) {
            rig.writeDriveSetting(model, std::string(layout::TemperatureLimit), limit);
            rig.writeDriveSetting(model, std::string(layout::TemperatureAction),
                                  std::string(kActionShowMessage));
        }
        QObject::connect(&events, &DiskEvents::wholeDisksChanged, &rig.engine(),
                         &MonitorEngine::wholeDisksChanged);
        graph.setMessageShower([](const QString&) {});
        graph.resize(graph.sizeHint());
    }
    void startUp()
    {
        rig.startUp();
        rig.engine().pausePoll(); // the test's polls are the only ones
        icons.TaryReNew(true);
        graph.LoadPerformance();
    }
    // A poll, with the icons refreshed after it, and graph ticks.
    bool poll(int ticks)
    {
        if (!rig.poll()) {
            return false;
        }
        icons.TaryReNew(false);
        for (int i = 0; i < ticks; ++i) {
            graph.tick();
        }
        return true;
    }
    StripChart& chart() { return *graph.chart(); }
};

// The rows, icons, graph and settings once the machine's disks are `table`.
void CheckListed(Watched& w, const Table& table)
{
    const MonitorContext& context = w.rig.engine().context();
    const DriveListModel& rows = context.rows;
    QCOMPARE(rows.size(), static_cast<int>(table.size()));
    QCOMPARE(w.graph.legend()->topLevelItemCount(), static_cast<int>(table.size()));
    int watched = 0;
    for (int row = 0; row < rows.size(); ++row) {
        const RigDrive& own = table[static_cast<std::size_t>(row)];
        const DriveRow& shown = rows.row(row);
        QCOMPARE(shown.caption, own.model);
        QCOMPARE(shown.driveNumber, row);
        QCOMPARE(context.drive(row).binding.serial, *own.serial);
        QCOMPARE(shown.temp, std::to_string(own.temperature));
        const auto limit = kLimits.find(own.model);
        const bool known = limit != kLimits.end();
        QCOMPARE(shown.watched, known);
        QCOMPARE(context.drive(row).tempLimit, known ? limit->second : 0);
        const auto* icon = static_cast<const RecordedIcon*>(w.icons.icon(row));
        QCOMPARE(icon != nullptr, known);
        if (icon != nullptr) {
            ++watched;
            QCOMPARE(icon->text, shown.temp);
            QCOMPARE(icon->toolTip, rows.driveLabel(row));
            QVERIFY(icon->visible);
        }
        const QTreeWidgetItem* legend = w.graph.legend()->topLevelItem(row);
        QCOMPARE(legend->text(0), QString::fromStdString(own.model));
        QCOMPARE(legend->foreground(0).color(), StripChart::lineColour(row));
        QCOMPARE(w.chart().position(row), own.temperature);
    }
    QCOMPARE(*w.factory.alive, watched); // the icons of rows that went are gone
    // A disk's settings stay whether or not it is attached.
    auto store = w.rig.settingsFile.open();
    for (const auto& [model, limit] : kLimits) {
        QVERIFY(store->OpenKey(layout::DriveKey(model), false));
        QCOMPARE(store->ReadInteger(layout::TemperatureLimit), limit);
    }
}

// The picture's column `age` ticks back: a disk on the machine before and now draws its line
// there at its temperature in its row's colour now; a disk that went draws nothing.
void CheckLinesKeptTheirPast(Watched& w, const Table& before, const Table& now, int age)
{
    StripChart& chart = w.chart();
    QImage picture(chart.size(), QImage::Format_RGB32);
    picture.setDevicePixelRatio(1);
    chart.render(&picture);
    const int x = chart.width() - 1 - age * StripChart::kStepsPerTick;
    for (const RigDrive& disk : before) {
        const QColor drawn(picture.pixel(x, chart.rowOf(disk.temperature)));
        const auto row = std::find_if(now.begin(), now.end(), [&](const RigDrive& d) {
            return d.serial == disk.serial && d.model == disk.model;
        });
        if (row == now.end()) {
            QVERIFY2(drawn == StripChart::Background || drawn == StripChart::Grid,
                     qPrintable(QString::fromStdString(*disk.serial) + " went, its line stays"));
        } else {
            QCOMPARE(drawn, StripChart::lineColour(static_cast<int>(row - now.begin())));
        }
    }
}

} // namespace

class HotPluggedDrivesTest : public QObject {
    Q_OBJECT

private slots:
    void theRowsFollowTheDisks_data();
    void theRowsFollowTheDisks();
    void aDiskThatComesInABadStateIsNoticedOnce_data();
    void aDiskThatComesInABadStateIsNoticedOnce();
};

void HotPluggedDrivesTest::theRowsFollowTheDisks_data()
{
    QTest::addColumn<Table>("start");
    QTest::addColumn<std::vector<Table>>("changes"); // the disks after each change, in turn

    QTest::newRow("added at the end") << Table{kA, kB} << std::vector<Table>{{kA, kB, kC}};
    QTest::newRow("added first, moving the others' numbers")
        << Table{kB, kC} << std::vector<Table>{{Renamed(kA, "sda"), kB, kC}};
    QTest::newRow("removed in the middle") << Table{kA, kB, kC} << std::vector<Table>{{kA, kC}};
    QTest::newRow("removed and attached again")
        << Table{kA, kB, kC} << std::vector<Table>{{kA, kC}, {kA, kC, Renamed(kB, "sdf")}};
    QTest::newRow("one of two disks of one model removed and attached again")
        << Table{kA, kTwin1, kTwin2}
        << std::vector<Table>{{kA, kTwin2}, {kA, kTwin2, Renamed(kTwin1, "sdf")}};
}

void HotPluggedDrivesTest::theRowsFollowTheDisks()
{
    QFETCH(Table, start);
    QFETCH(std::vector<Table>, changes);

    Watched w(start);
    w.startUp();
    QVERIFY(w.poll(4));
    CheckListed(w, start);
    if (QTest::currentTestFailed()) {
        return;
    }
    Table before = start;
    for (const Table& now : changes) {
        w.rig.setDrives(now);
        QSignalSpy rebound(&w.rig.engine(), &MonitorEngine::drivesRebound);
        for (int i = 0; i < 3; ++i) {
            emit w.events.wholeDisksChanged(); // one burst
        }
        QVERIFY(rebound.wait(5000));
        QTest::qWait(2 * MonitorEngine::kDiskSettleMs);
        QCOMPARE(rebound.count(), 1); // one detection for the burst
        QVERIFY(w.poll(2));
        CheckListed(w, now);
        if (QTest::currentTestFailed()) {
            return;
        }
        CheckLinesKeptTheirPast(w, before, now, 4);
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY(w.poll(4));
        before = now;
    }
    QVERIFY2(w.shown.wrong.empty(), w.shown.wrong.empty() ? "" : w.shown.wrong.front().c_str());
    QVERIFY(w.rig.user.popups.empty()); // no disk was shown hotter than its own
    QVERIFY(w.rig.user.mails.empty());
}

void HotPluggedDrivesTest::aDiskThatComesInABadStateIsNoticedOnce_data()
{
    QTest::addColumn<int>("messageWhenStart");
    QTest::newRow("pop-up on") << 1;
    QTest::newRow("pop-up off") << 0;
}

void HotPluggedDrivesTest::aDiskThatComesInABadStateIsNoticedOnce()
{
    QFETCH(int, messageWhenStart);
    RigDrive bad = Disk("BAD DRIVE", "SX", "sdx", 40);
    bad.attributes.push_back({10, true, 10, 10, 50, 0}); // failing now

    Watched w({kA});
    w.rig.writeSetting(std::string(layout::MessageWhenStart), messageWhenStart);
    w.rig.writeSetting(std::string(layout::Log), 1);
    w.startUp();
    const std::vector<Popup> popup =
        messageWhenStart == 1
            ? std::vector<Popup>{{"Hard Disk BAD DRIVE  Warning Please check", "Tovalin"}}
            : std::vector<Popup>{};
    // It comes, then another disk comes: it is noticed when it is listed, not again.
    for (const Table& now : {Table{kA, bad}, Table{kA, kB, bad}}) {
        w.rig.setDrives(now);
        QSignalSpy rebound(&w.rig.engine(), &MonitorEngine::drivesRebound);
        emit w.events.wholeDisksChanged();
        QVERIFY(rebound.wait(5000));
        QCOMPARE(w.rig.engine().driveList().size(), static_cast<int>(now.size()));
        QCOMPARE(w.rig.user.popups, popup);
        const auto& records = w.rig.engine().eventLog().records();
        QCOMPARE(records.size(), std::size_t{1});
        QCOMPARE(records[0].Title, std::string("Failing Now"));
    }
}

QTEST_MAIN(HotPluggedDrivesTest)
#include "hot_plugged_drives_test.moc"
