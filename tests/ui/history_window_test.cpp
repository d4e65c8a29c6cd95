// SPDX-License-Identifier: GPL-3.0-or-later
// A drive's history in the window, chosen with the mouse: the attribute table's 7-day change
// column and the history window a double-click opens, on light and dark palettes, with
// screenshots of both kept beside the window's.

#include "drive/attribute_names.h"
#include "palettes.h"
#include "readable_texts.h"
#include "ui/history_dialog.h"
#include "window_rig.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>

using namespace tovalin;
using namespace tovalin::testing;

namespace {

constexpr std::int64_t kHour = 3600;

std::int64_t secondsOf(std::chrono::system_clock::time_point time)
{
    return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

// 30 days of hourly samples of the rig's drive "PENDING" (serial S-PENDING): its pending
// count grows by one every 8 hours up to 529 now, power-on hours grow, its temperature swings.
void writeHistory(WindowRig& rig)
{
    const std::int64_t now = secondsOf(rig.monitor.wallNow);
    std::vector<HistoryEntry> entries;
    for (std::int64_t hour = 30 * 24; hour >= 1; --hour) {
        HistorySample sample;
        sample.taken = now - hour * kHour;
        sample.temperatureLow = 30 + static_cast<int>((hour / 6) % 8);
        sample.temperatureHigh = *sample.temperatureLow + 4 + static_cast<int>(hour % 3);
        sample.attributes = {{194, 100, 100, 38}, {197, 100, 100, 529 - hour / 8}};
        entries.push_back({"S-PENDING", sample, {{194, "Temperature"}}, 0});
    }
    rig.history->add(entries);
}

QTreeWidgetItem* rowOf(QTreeWidget& table, std::uint8_t id)
{
    const auto found = table.findItems(QString::fromLatin1(AttributeNames(id)), Qt::MatchExactly,
                                       AttributePage::Name);
    return found.size() == 1 ? found.first() : nullptr;
}

QString changeOf(QTreeWidget& table, std::uint8_t id)
{
    const QTreeWidgetItem* row = rowOf(table, id);
    return row != nullptr ? row->text(AttributePage::Change) : "(no row)";
}

void keepScreenshot(QWidget& widget, const QString& name)
{
    const QString folder = TOVALIN_SCREENSHOTS;
    QDir().mkpath(folder);
    QVERIFY(widget.grab().save(folder + "/" + name));
}

} // namespace

class HistoryWindowTest : public QObject {
    Q_OBJECT

private slots:
    void changeColumnAndHistoryWindow_data();
    void changeColumnAndHistoryWindow();
};

void HistoryWindowTest::changeColumnAndHistoryWindow_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void HistoryWindowTest::changeColumnAndHistoryWindow()
{
    QFETCH(bool, dark);
    const QPalette saved = QApplication::palette();
    if (dark) {
        QApplication::setPalette(GtkDarkPalette());
    }
    WindowRig rig;
    rig.monitor.setDrive(0, {"HEALTHY", 36, {{9, false, 100, 100, 0, 1200}}});
    rig.monitor.setDrive(
        1, {"PENDING", 38, {{197, false, 100, 100, 0, 529}, {198, false, 100, 100, 0, 2}}});
    writeHistory(rig);
    TMainForm& form = rig.start();
    rig.form->resize(900, 620);
    // The offscreen screen is 800 pixels wide, narrower than a desktop's: the change column is
    // shown as on one.
    form.attributePage()->setChangeColumnShown(true);
    rig.click(TMainForm::Monitor);
    rig.select(1);
    QTreeWidget& table = rig.attributes();
    QTRY_VERIFY(rowOf(table, 197) != nullptr);
    // Seven days ago the count stood at 529 - 168 / 8 = 508; the temperature has not moved,
    // and attribute 198 has no history.
    QVERIFY(!table.isColumnHidden(AttributePage::Change));
    QCOMPARE(changeOf(table, 197), QString("+21"));
    QCOMPARE(changeOf(table, 194), QString());
    QCOMPARE(changeOf(table, 198), QString());
    keepScreenshot(form, dark ? "attribute-page-history-dark.png" : "attribute-page-history.png");

    // A drive without a history shows no change at all.
    rig.select(0);
    QTRY_COMPARE(table.topLevelItemCount(), 2);
    QCOMPARE(table.topLevelItem(1)->text(AttributePage::Change), QString());

    // A double-click on the pending count opens its history, raw and normalised values.
    rig.select(1);
    QTRY_VERIFY(rowOf(table, 197) != nullptr);
    QSignalSpy shown(&form, &TMainForm::historyShown);
    const QRect cell = table.visualItemRect(rowOf(table, 197));
    // A double-click as the system delivers it: a press and release, then the second press.
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, cell.center());
    QTRY_COMPARE(shown.count(), 1);
    auto* dialog = qobject_cast<HistoryDialog*>(shown.at(0).at(0).value<QWidget*>());
    QVERIFY(dialog != nullptr);
    QTRY_VERIFY(dialog->loaded());
    QCOMPARE(dialog->chart().series().size(), std::size_t(2));
    const ChartSeries& raw = dialog->chart().series().front();
    QCOMPARE(raw.points.size(), std::size_t(30 * 24)); // "30 days", the span it opens on
    QCOMPARE(raw.points.back().value, 529.0);
    QCOMPARE(raw.points.front().value, 529.0 - 720 / 8); // 30 days ago
    keepScreenshot(*dialog, dark ? "history-window-dark.png" : "history-window.png");
    // The grid is seen on the chart's background, each line against the grid, and the lines'
    // colours are also their scales' and labels' text.
    const HistoryChart& chart = dialog->chart();
    const QColor base = chart.palette().color(QPalette::Base);
    QVERIFY(Contrast(chart.gridColour(), base) >= 1.5);
    for (int series = 0; series < 2; ++series) {
        QVERIFY(Contrast(chart.seriesColour(series), base) >= 4.5);
        QVERIFY(Contrast(chart.seriesColour(series), chart.gridColour()) >= 3);
    }
    const QStringList unreadable = UnreadableTexts(*dialog);
    QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join("; ")));

    // The temperature's daily range, the same way; and a span of 7 days.
    dialog->span().setCurrentIndex(0);
    dialog->choice().setCurrentIndex(dialog->choice().findData(HistoryDialog::kTemperatureRange));
    const ChartSeries& range = dialog->chart().series().front();
    QVERIFY(range.band);
    QVERIFY(range.points.size() >= 7 && range.points.size() <= 8);
    for (const ChartPoint& day : range.points) {
        QVERIFY(day.value >= 30 && day.high <= 37 + 6 && day.value < day.high);
    }
    keepScreenshot(*dialog, dark ? "history-temperature-dark.png" : "history-temperature.png");
    dialog->close();
    rig.form.reset();
    QApplication::setPalette(saved);
}

QTEST_MAIN(HistoryWindowTest)
#include "history_window_test.moc"
