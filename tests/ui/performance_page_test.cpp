// SPDX-License-Identifier: GPL-3.0-or-later
// The temperature graph on its rendered picture: where a temperature is drawn, the line and
// legend colours, scrolling and the grid, the history kept across wrap-around and resizing,
// ticks while hidden, and the start.

#include "contrast.h"
#include "monitor/drive_list_model.h"
#include "ui/performance_page.h"
#include "ui/strip_chart.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <map>
#include <vector>

using namespace tovalin;

namespace {

// The line colours the graph must use, by line.
const QColor kLines[24] = {
    {0, 255, 0},     {255, 255, 0},   {255, 0, 0},     {0, 176, 0},     {128, 128, 0},
    {0, 160, 160},   {128, 128, 128}, {192, 192, 192}, {255, 255, 0},   {255, 0, 255},
    {0, 255, 255},   {255, 255, 255}, {192, 220, 192}, {166, 202, 240}, {0, 204, 204},
    {100, 139, 203}, {0, 204, 102},   {255, 204, 204}, {255, 255, 204}, {204, 255, 204},
    {135, 255, 121}, {189, 208, 253}, {227, 198, 187}, {237, 120, 208},
};
const QColor kBlack(0, 0, 0);
const QColor kGrid(0, 56, 0);
const QColor kRed(255, 0, 0);

// The pixel row of a temperature on a chart `height` pixels high: 1 degree is 1 percent of
// the height above the bottom; the bottom edge is the last row.
int RowOf(int celsius, int height)
{
    return std::min(height - 1, height - qRound(celsius * height / 100.0));
}

QColor Pixel(const QImage& image, int x, int y)
{
    return QColor(image.pixel(x, y));
}

// The widget as it renders itself, one image pixel per widget pixel whatever the screen's
// scale factor.
QImage Picture(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_RGB32);
    image.setDevicePixelRatio(1);
    image.fill(Qt::magenta);
    widget.render(&image);
    return image;
}

struct Drives {
    DriveListModel rows;

    explicit Drives(const std::vector<int>& temperatures)
    {
        for (std::size_t i = 0; i < temperatures.size(); ++i) {
            DriveRow row;
            row.driveNumber = static_cast<int>(i);
            row.caption = "DRIVE " + std::to_string(i);
            row.temp = std::to_string(temperatures[i]);
            rows.addRow(row);
        }
    }
};

// Celsius to the line drawn there, in one column of the chart.
using LineAtCelsius = std::map<int, int>;

// A page whose chart has sampled the drives' temperatures for a few ticks.
struct Graph {
    Drives drives;
    PerformancePage page{drives.rows};
    std::vector<QString> messages;

    explicit Graph(const std::vector<int>& temperatures) : drives(temperatures)
    {
        page.setMessageShower([this](const QString& text) { messages.push_back(text); });
    }
    void ticks(int count)
    {
        for (int i = 0; i < count; ++i) {
            page.tick();
        }
    }
    StripChart& chart() { return *page.chart(); }
};

// A bare chart of the design's size whose line 0 takes `positions` one per tick.
struct Chart {
    StripChart chart;

    explicit Chart(int width, int height = 200) { chart.resize(width, height); }
    void feed(const std::vector<int>& positions, std::size_t from = 0)
    {
        for (std::size_t t = from; t < positions.size(); ++t) {
            chart.setPosition(0, positions[t]);
            chart.tick();
        }
    }
};

std::vector<int> Wandering(int ticks)
{
    std::vector<int> positions;
    for (int t = 0; t < ticks; ++t) {
        positions.push_back(10 + (t * 37) % 80);
    }
    return positions;
}

bool IsLinePixel(const QColor& colour)
{
    return colour != kBlack && colour != kGrid && colour != kRed;
}

} // namespace

class PerformancePageTest : public QObject {
    Q_OBJECT

private slots:
    void temperaturesLieWhereTheScaleSays_data();
    void temperaturesLieWhereTheScaleSays();
    void eachLineHasItsColour();
    void everyLineStandsOutFromTheBlackAndTheGrid();
    void theScaleLabelsSitOnTheirRows();
    void aTickScrollsTwoPixelsWithTheVerticalGrid();
    void horizontalGridEveryTenPixelsFromTheBaseLine();
    void thePictureComesFromTheSamplesThatFit();
    void ticksWhileHiddenShowWhenThePageIsShown();
    void legendNamesEveryRowInItsLineColour();
    void loadStartsTheChartAndASecondLoadStopsIt();
};

void PerformancePageTest::temperaturesLieWhereTheScaleSays_data()
{
    QTest::addColumn<std::vector<int>>("temperatures");
    // Rows of the newest column that hold a line, by colour; the rest is background or grid.
    QTest::addColumn<LineAtCelsius>("lineAtCelsius");

    QTest::newRow("no drive: every line on the bottom edge")
        << std::vector<int>{} << LineAtCelsius{{0, 0}};
    QTest::newRow("0 on the bottom edge") << std::vector<int>{0} << LineAtCelsius{{0, 0}};
    QTest::newRow("50 at mid-height") << std::vector<int>{50} << LineAtCelsius{{50, 0}, {0, 1}};
    QTest::newRow("100 on the top edge")
        << std::vector<int>{100} << LineAtCelsius{{100, 0}, {0, 1}};
    QTest::newRow("120 off the top") << std::vector<int>{120} << LineAtCelsius{{0, 1}};
    QTest::newRow("three drives, the unused lines below them")
        << std::vector<int>{50, 60, 70} << LineAtCelsius{{50, 0}, {60, 1}, {70, 2}, {0, 3}};
}

void PerformancePageTest::temperaturesLieWhereTheScaleSays()
{
    QFETCH(std::vector<int>, temperatures);
    QFETCH(LineAtCelsius, lineAtCelsius);
    Graph graph(temperatures);
    graph.ticks(3); // the update after a tick is drawn by the next one

    const QImage picture = Picture(graph.chart());
    const int height = picture.height();
    std::map<int, QColor> expected;
    for (const auto& [celsius, line] : lineAtCelsius) {
        expected[RowOf(celsius, height)] = kLines[line];
    }
    const int x = picture.width() - 2; // the newest segment, clear of the vertical grid
    for (int y = 0; y < height; ++y) {
        const QColor colour = Pixel(picture, x, y);
        if (expected.count(y)) {
            QVERIFY2(colour == expected[y],
                     qPrintable(QString("row %1 of %2: %3 instead of %4")
                                    .arg(y)
                                    .arg(height)
                                    .arg(colour.name(), expected[y].name())));
        } else {
            QVERIFY2(colour == kBlack || colour == kGrid,
                     qPrintable(QString("row %1 of %2: %3").arg(y).arg(height).arg(colour.name())));
        }
    }
}

void PerformancePageTest::eachLineHasItsColour()
{
    Chart bare(465);
    for (int line = 0; line < StripChart::kLineCount; ++line) {
        bare.chart.setPosition(line, 3 + 4 * line); // a row of its own, off the grid rows
    }
    bare.chart.tick();
    bare.chart.tick();
    const QImage picture = Picture(bare.chart);
    for (int line = 0; line < StripChart::kLineCount; ++line) {
        QCOMPARE(Pixel(picture, 463, RowOf(3 + 4 * line, 200)), kLines[line]);
    }
}

// The legend writes the drives' names in the lines' colours on black, and every line crosses
// the grid: text contrast against the black, a line's contrast against the grid.
void PerformancePageTest::everyLineStandsOutFromTheBlackAndTheGrid()
{
    for (int line = 0; line < StripChart::kLineCount; ++line) {
        const QColor colour = StripChart::lineColour(line);
        QVERIFY2(testing::Contrast(colour, StripChart::Background) >= 4.5,
                 qPrintable(QString("line %1 on black").arg(line)));
        QVERIFY2(testing::Contrast(colour, StripChart::Grid) >= 3,
                 qPrintable(QString("line %1 on the grid").arg(line)));
    }
}

void PerformancePageTest::theScaleLabelsSitOnTheirRows()
{
    Graph graph({});
    const int height = graph.chart().height();
    std::map<QString, QLabel*> labels;
    for (QLabel* label : graph.chart().findChildren<QLabel*>()) {
        labels[label->text()] = label;
    }
    QVERIFY(labels.count("50") && labels.count("0"));
    QVERIFY(std::abs(labels["50"]->geometry().center().y() - RowOf(50, height)) <= 1);
    QCOMPARE(labels["0"]->geometry().bottom(), height - 1);
    QCOMPARE(labels["0"]->x(), 0);
    // White text over the chart (its edges blended into the black).
    const QImage picture = Picture(graph.chart());
    bool white = false;
    for (int y = labels["50"]->y(); y <= labels["50"]->geometry().bottom(); ++y) {
        for (int x = 0; x <= labels["50"]->geometry().right(); ++x) {
            const QColor colour = Pixel(picture, x, y);
            white = white || std::min({colour.red(), colour.green(), colour.blue()}) >= 200;
        }
    }
    QVERIFY(white);
}

void PerformancePageTest::aTickScrollsTwoPixelsWithTheVerticalGrid()
{
    Chart bare(465);
    bare.feed({20, 20, 20, 20, 80, 80, 80});
    const auto stepAndGrid = [&bare] {
        const QImage picture = Picture(bare.chart);
        int step = -1; // the first column where line 0 is up at 80
        for (int x = 0; x < picture.width() && step < 0; ++x) {
            if (Pixel(picture, x, RowOf(80, 200)) == kLines[0]) {
                step = x;
            }
        }
        std::vector<int> grid; // vertical grid columns, read along a row without lines
        for (int x = 0; x < picture.width(); ++x) {
            if (Pixel(picture, x, 5) == kGrid) {
                grid.push_back(x);
            }
        }
        return std::pair(step, grid);
    };
    const auto [stepBefore, gridBefore] = stepAndGrid();
    QVERIFY(stepBefore > 400);
    QVERIFY(gridBefore.size() > 20);
    for (std::size_t i = 1; i < gridBefore.size(); ++i) {
        QCOMPARE(gridBefore[i] - gridBefore[i - 1], 16);
    }
    bare.chart.tick();
    const auto [stepAfter, gridAfter] = stepAndGrid();
    QCOMPARE(stepAfter, stepBefore - 2);
    QCOMPARE((gridBefore.front() - 2 + 16) % 16, gridAfter.front());
    QCOMPARE((gridBefore.back() - 2) % 16, gridAfter.back() % 16);
}

void PerformancePageTest::horizontalGridEveryTenPixelsFromTheBaseLine()
{
    Chart bare(465);
    bare.chart.tick();
    const QImage picture = Picture(bare.chart);
    std::vector<int> rows;
    for (int y = 0; y < 200; ++y) {
        if (Pixel(picture, 3, y) == kGrid) {
            rows.push_back(y);
        }
    }
    std::vector<int> expected;
    for (int y = 0; y < 199; y += 10) {
        expected.push_back(y);
    }
    QCOMPARE(rows, expected);
    QCOMPARE(Pixel(picture, 3, 199), kRed); // the base line
}

void PerformancePageTest::thePictureComesFromTheSamplesThatFit()
{
    // Far more ticks than a 100-pixel chart keeps, then the chart grows.
    const std::vector<int> positions = Wandering(1000);
    Chart longRun(100);
    longRun.feed(positions);
    // The same last ticks alone: the vertical grid is in the same phase (936 is a multiple of 8).
    Chart lastTicks(100);
    lastTicks.feed(positions, 936);
    QCOMPARE(Picture(longRun.chart), Picture(lastTicks.chart));

    longRun.chart.resize(300, 200);
    const QImage picture = Picture(longRun.chart);
    const int right = picture.width() - 1;
    const int kept = 100 / 2 + 2;
    for (int age = 1; age < kept; ++age) {
        const int x = right - 2 * age;
        QVERIFY2(Pixel(picture, x, RowOf(positions[1000 - 1 - age], 200)) == kLines[0],
                 qPrintable(QString("tick %1 ago").arg(age)));
    }
    // Left of what was kept, nothing is invented.
    for (int x = 0; x < right - 2 * kept; ++x) {
        for (int y = 0; y < 200; ++y) {
            QVERIFY2(!IsLinePixel(Pixel(picture, x, y)),
                     qPrintable(QString("%1,%2").arg(x).arg(y)));
        }
    }
    // From here on the wider chart keeps more.
    longRun.feed(Wandering(200));
    const QImage later = Picture(longRun.chart);
    const std::vector<int> more = Wandering(200);
    for (int age = 1; age < 140; ++age) {
        QCOMPARE(Pixel(later, right - 2 * age, RowOf(more[200 - 1 - age], 200)), kLines[0]);
    }
}

void PerformancePageTest::ticksWhileHiddenShowWhenThePageIsShown()
{
    // One page shown now and then, one never shown before its picture is taken (as the graph
    // runs from start-up): the same picture, reaching back as far as the chart is wide.
    Graph seen({40});
    Graph unseen({40});
    seen.page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&seen.page));
    for (const int celsius : {40, 75, 20, 60}) {
        seen.drives.rows.setTemp(0, std::to_string(celsius));
        unseen.drives.rows.setTemp(0, std::to_string(celsius));
        seen.ticks(50);
        unseen.ticks(50);
        seen.page.setVisible(!seen.page.isVisible());
        QCoreApplication::processEvents();
    }
    seen.page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&seen.page));
    const QImage picture = Picture(unseen.chart());
    QCOMPARE(Picture(seen.chart()), picture);
    const int right = picture.width() - 1;
    QVERIFY(right > 2 * 160);
    QCOMPARE(Pixel(picture, right - 2 * 160, RowOf(40, picture.height())), kLines[0]);
    QCOMPARE(Pixel(picture, right - 2 * 120, RowOf(75, picture.height())), kLines[0]);
}

void PerformancePageTest::legendNamesEveryRowInItsLineColour()
{
    std::vector<int> temperatures(26, 30); // more drives than lines
    Graph graph(temperatures);
    graph.page.LoadPerformance();
    QTreeWidget& legend = *graph.page.legend();
    QCOMPARE(legend.topLevelItemCount(), 26);
    QCOMPARE(legend.headerItem()->text(0), QString("Drive"));
    for (int row = 0; row < 26; ++row) {
        const QTreeWidgetItem* item = legend.topLevelItem(row);
        QCOMPARE(item->text(0), QString("DRIVE %1").arg(row));
        if (row < 24) {
            QCOMPARE(item->foreground(0).color(), kLines[row]);
        } else {
            QCOMPARE(item->foreground(0).style(), Qt::NoBrush); // the list's own colours
        }
    }
    // Drawn in those colours: lime and yellow text in the first two rows.
    graph.page.resize(graph.page.sizeHint());
    const QImage picture = Picture(*legend.viewport());
    for (int row = 0; row < 2; ++row) {
        const QRect place = legend.visualItemRect(legend.topLevelItem(row));
        int hits = 0;
        for (int y = place.top(); y <= place.bottom(); ++y) {
            for (int x = place.left(); x <= place.right() && x < picture.width(); ++x) {
                hits += Pixel(picture, x, y) == kLines[row];
            }
        }
        QVERIFY2(hits > 0, qPrintable(QString("row %1").arg(row)));
    }
    // Rows beyond the lines have no line to follow; the lines follow their rows.
    graph.ticks(3);
    const QImage chart = Picture(graph.chart());
    QCOMPARE(Pixel(chart, chart.width() - 2, RowOf(30, chart.height())), kLines[0]);
    QVERIFY(graph.messages.empty());
}

void PerformancePageTest::loadStartsTheChartAndASecondLoadStopsIt()
{
    Graph graph({});
    QSignalSpy ticks(graph.page.chart(), &StripChart::updated);
    graph.page.LoadPerformance();
    QVERIFY(graph.page.chart()->isRunning());
    QCOMPARE(graph.page.legend()->topLevelItemCount(), 0);
    QVERIFY(graph.messages.empty());
    QVERIFY(ticks.wait(3000)); // the timer ticks on its own, page shown or not

    graph.page.LoadPerformance();
    QVERIFY(!graph.page.chart()->isRunning());
    QCOMPARE(graph.messages, std::vector<QString>{"Could not load performace!"});
}

QTEST_MAIN(PerformancePageTest)
#include "performance_page_test.moc"
