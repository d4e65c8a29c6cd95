// SPDX-License-Identifier: GPL-3.0-or-later
#include "performance_page.h"

#include "accessible_role.h"
#include "monitor/drive_list_model.h"
#include "page_frame.h"
#include "strip_chart.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>

namespace tovalin {

namespace {

// Design sizes at 96 dpi.
constexpr int kLegendIndent = 40;
constexpr int kLegendWidth = 417;
constexpr int kLegendHeight = 65;
constexpr int kLegendColumnWidth = 388;
constexpr int kChartGap = 7;
constexpr int kChartWidth = 465;
constexpr int kChartHeight = 200;

// A "Temp" text as a number; a text that is none counts as 0, the bottom edge.
int TemperatureOf(const std::string& text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() ? value : 0;
}

// A row's temperature as a screen reader says it: "WDC WD5000AAKS-00TMA0: 40 °C", as the
// chart draws it.
QString SpokenTemperature(const DriveRow& row)
{
    QString spoken = QString::fromLatin1(row.caption) + ": " +
                     QString::number(TemperatureOf(row.temp)) + " \u00B0C";
    if (row.asleep) {
        spoken += kAsleepSuffix;
    }
    return spoken;
}

// A scale label over the black chart: white text; a child label fills no background.
QLabel* ChartLabel(const QString& text, QWidget* chart)
{
    auto* label = new QLabel(text, chart);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(colours);
    label->adjustSize();
    return label;
}

} // namespace

PerformancePage::PerformancePage(DriveListModel& rows, QWidget* parent)
    : QWidget(parent), m_rows(rows)
{
    SetAccessibleRole(this, QAccessible::Grouping);
    setAccessibleName("Performance");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setSpacing(0);
    Label4 = new QLabel("Temp", this);
    Label4->setFixedWidth(Scaled(this, kLegendIndent));
    top->addWidget(Label4, 0, Qt::AlignLeft | Qt::AlignBottom);
    DrvColorList = new QTreeWidget(this);
    // Named as its column is: a screen reader needs the list's name.
    DrvColorList->setAccessibleName("Drive");
    DrvColorList->setHeaderLabels({"Drive"});
    DrvColorList->setRootIsDecorated(false);
    DrvColorList->setUniformRowHeights(true);
    DrvColorList->setSelectionBehavior(QAbstractItemView::SelectRows);
    DrvColorList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DrvColorList->header()->setStretchLastSection(false);
    DrvColorList->setColumnWidth(0, Scaled(this, kLegendColumnWidth));
    DrvColorList->setFixedSize(Scaled(this, kLegendWidth), Scaled(this, kLegendHeight));
    // The drives' names stand in their lines' colours, which are made to be seen on the
    // chart's black: the legend is black too, so yellow and lime stay readable.
    QPalette dark = DrvColorList->palette();
    dark.setColor(QPalette::Base, Qt::black);
    dark.setColor(QPalette::AlternateBase, Qt::black);
    dark.setColor(QPalette::Text, Qt::white);
    DrvColorList->setPalette(dark);
    top->addWidget(DrvColorList);
    top->addStretch(1);
    layout->addLayout(top);
    layout->addSpacing(Scaled(this, kChartGap));

    PPerformance = new StripChart(this);
    PPerformance->setAccessibleName("Temperature chart");
    // The design's height, where the scale labels stand; as wide as the page, which shows
    // more seconds.
    PPerformance->setFixedHeight(Scaled(this, kChartHeight));
    PPerformance->setMinimumWidth(Scaled(this, kChartWidth));
    PPerformance->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(PPerformance, &StripChart::updated, this, &PerformancePage::PPerformanceUpdate);
    layout->addWidget(PPerformance);
    layout->addStretch(1);

    // "50" beside mid-height, "0" down on the bottom edge.
    JvLabel2 = ChartLabel("50", PPerformance);
    JvLabel2->move(0, PPerformance->rowOf(50) - JvLabel2->height() / 2);
    JvLabel1 = ChartLabel("0", PPerformance);
    JvLabel1->move(0, PPerformance->height() - JvLabel1->height());

    m_show = [this](const QString& text) { QMessageBox::information(this, "Tovalin", text); };
    connect(&rows, &DriveListModel::rowsInserted, this, &PerformancePage::followRows);
    connect(&rows, &DriveListModel::rowsRemoved, this, &PerformancePage::followRows);
    connect(&rows, &DriveListModel::layoutChanged, this, &PerformancePage::followRows);
    connect(&rows, &DriveListModel::modelReset, this, &PerformancePage::followRows);
}

void PerformancePage::followRows()
{
    std::vector<std::uint64_t> keys;
    std::vector<int> from;
    for (int row = 0; row < m_rows.size(); ++row) {
        keys.push_back(m_rows.row(row).key);
        const auto was = std::find(m_lineKeys.begin(), m_lineKeys.end(), keys.back());
        from.push_back(was == m_lineKeys.end() ? -1 : static_cast<int>(was - m_lineKeys.begin()));
    }
    m_lineKeys = std::move(keys);
    PPerformance->moveLines(from);
    if (m_loaded) { // the legend is made when the graph starts
        fillLegend();
    }
}

void PerformancePage::fillLegend()
{
    DrvColorList->clear();
    for (int row = 0; row < m_rows.size(); ++row) {
        auto* item = new QTreeWidgetItem(DrvColorList);
        item->setText(0, QString::fromLatin1(m_rows.row(row).caption));
        // Rows beyond the lines keep the list's own colours.
        if (row < StripChart::kLineCount) {
            item->setForeground(0, StripChart::lineColour(row));
        }
    }
}

void PerformancePage::LoadPerformance()
{
    fillLegend();
    m_loaded = true;
    PPerformance->setRunning(!PPerformance->isRunning());
    if (!PPerformance->isRunning()) {
        m_show("Could not load performace!");
    }
}

void PerformancePage::tick()
{
    PPerformance->tick();
}

void PerformancePage::PPerformanceUpdate()
{
    const int lines = std::min(m_rows.size(), StripChart::kLineCount);
    QStringList spoken;
    for (int line = 0; line < lines; ++line) {
        PPerformance->setPosition(line, TemperatureOf(m_rows.row(line).temp));
        spoken << SpokenTemperature(m_rows.row(line));
    }
    // What the lines show now, one drive to a line; an unchanged text is not announced again.
    PPerformance->setAccessibleDescription(spoken.join('\n'));
}

} // namespace tovalin
