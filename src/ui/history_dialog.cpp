// SPDX-License-Identifier: GPL-3.0-or-later
#include "history_dialog.h"

#include "monitor/window_thread_post.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>
#include <map>
#include <thread>

namespace tovalin {

namespace {

// Reads a drive's samples once on a detached thread and draws any choice of attribute and span
// from that copy. The constructor fixes the end time, fills the controls and starts the read; the
// worker hands its result to showRead() through m_post, which stores it, sets m_loaded and calls
// draw(). Later changes in either combo box call draw() again, which filters m_read, passes new
// series to the chart and rewrites the status line. Until m_loaded is set, draw() does nothing.
constexpr std::int64_t kDay = 24 * 3600;

struct Span {
    const char* text;
    std::int64_t days;
};
// The days travel as item data, and draw() turns them back into seconds. The longest span must
// stay within the 366 days that the constructor reads.
constexpr Span kSpans[] = {{"7 days", 7}, {"30 days", 30}, {"90 days", 90}, {"A year", 365}};

// One band point a day: the lowest and highest temperature of that local day.
std::vector<ChartPoint> DailyRange(const std::vector<HistorySample>& samples, std::int64_t from)
{
    // The map's order by midnight yields the points oldest first, as ChartSeries wants them,
    // whatever order the samples come in.
    std::map<std::int64_t, ChartPoint> days; // by the day's local midnight
    for (const HistorySample& sample : samples) {
        // A sample needs both temperatures to count. A day without such a sample gets no point,
        // and the chart's line runs straight across the gap.
        if (sample.taken < from || !sample.temperatureLow || !sample.temperatureHigh) {
            continue;
        }
        const QDateTime when = QDateTime::fromSecsSinceEpoch(sample.taken);
        const std::int64_t midnight = when.date().startOfDay().toSecsSinceEpoch();
        // The day's first sample creates its point, placed twelve hours after midnight; later ones
        // only widen it. Samples of 31 to 35 and 29 to 33 give one point from 29 to 35.
        const auto [day, first] =
            days.try_emplace(midnight, ChartPoint{midnight + kDay / 2, 0.0 + *sample.temperatureLow,
                                                  0.0 + *sample.temperatureHigh});
        if (!first) {
            day->second.value = std::min<double>(day->second.value, *sample.temperatureLow);
            day->second.high = std::max<double>(day->second.high, *sample.temperatureHigh);
        }
    }
    std::vector<ChartPoint> points;
    for (const auto& [midnight, point] : days) {
        points.push_back(point);
    }
    return points;
}

} // namespace

HistoryDialog::HistoryDialog(PageHistory history, const std::string& serial,
                             const std::string& model, std::vector<Attribute> attributes, int shown,
                             QWidget* parent)
    : QDialog(parent), m_history(std::move(history)),
      m_post(std::make_shared<WindowThreadPost>(this))
{
    setWindowTitle("History of " + QString::fromLatin1(model) + " (" + QString::fromLatin1(serial) +
                   ")");
    // Taken once, so the read and every later draw end at the same moment, however long the window
    // stays open.
    m_now = std::chrono::duration_cast<std::chrono::seconds>(m_history.clock().time_since_epoch())
                .count();
    auto* layout = new QVBoxLayout(this);
    auto* controls = new QHBoxLayout();
    auto* showLabel = new QLabel("&Show:", this);
    m_choice = new QComboBox(this);
    showLabel->setBuddy(m_choice);
    for (const Attribute& attribute : attributes) {
        m_choice->addItem(QString::fromLatin1(attribute.name), attribute.id);
    }
    m_choice->addItem("Temperature, daily range", kTemperatureRange);
    // findData() gives -1 for an id that is not in the list; the first entry is chosen then. There
    // is at least one, as the daily range is always added.
    m_choice->setCurrentIndex(std::max(0, m_choice->findData(shown)));
    auto* spanLabel = new QLabel("&Over:", this);
    m_span = new QComboBox(this);
    spanLabel->setBuddy(m_span);
    for (const Span& span : kSpans) {
        m_span->addItem(span.text, static_cast<qlonglong>(span.days));
    }
    m_span->setCurrentIndex(1);
    controls->addWidget(showLabel);
    controls->addWidget(m_choice, 1);
    controls->addSpacing(12);
    controls->addWidget(spanLabel);
    controls->addWidget(m_span);
    layout->addLayout(controls);
    m_chart = new HistoryChart(this);
    m_chart->setAccessibleName("History chart");
    layout->addWidget(m_chart, 1);
    m_status = new QLabel("Reading the history…", this);
    m_status->setWordWrap(true);
    layout->addWidget(m_status);
    // Connected after the initial choices are set, so setting them does not call draw().
    connect(m_choice, &QComboBox::currentIndexChanged, this, [this] { draw(); });
    connect(m_span, &QComboBox::currentIndexChanged, this, [this] { draw(); });

    // A year of samples is read once, away from the window thread.
    std::thread([post = m_post, history = m_history.history, serial, from = m_now - 366 * kDay,
                 to = m_now, self = this] {
        // Shared, so that the posted function carries a pointer to the samples and not a copy of
        // them.
        auto read = std::make_shared<DriveHistoryRead>();
        std::string problem;
        // An exception that left the thread's function would end the whole program, so its text
        // goes to the window instead. Without a history object the read stays empty and no problem
        // is reported.
        try {
            if (history) {
                *read = history->read(serial, from, to);
            }
        } catch (const std::exception& e) {
            problem = e.what();
        }
        // The worker only passes the dialog's pointer on; its members are used inside the posted
        // function.
        post->post([self, read, problem] { self->showRead(*read, problem); });
    }).detach();
}

HistoryDialog::~HistoryDialog()
{
    // The detached thread is not waited for and may still be reading. It holds its own reference
    // to the post object, which therefore outlives the dialog as long as needed.
    m_post->letGo();
}

void HistoryDialog::showRead(const DriveHistoryRead& read, const std::string& problem)
{
    // The samples and the flag must be set before draw(), which returns early without the flag.
    m_read = read;
    m_loaded = true;
    draw();
    // Set after draw(), which writes its own status text and would overwrite the problem.
    if (!problem.empty()) {
        m_status->setText(QString::fromStdString(problem));
    }
    emit historyLoaded();
}

void HistoryDialog::draw()
{
    // A choice made during the read is not lost: showRead() draws with whatever the boxes hold by
    // then.
    if (!m_loaded) {
        return;
    }
    const std::int64_t from = m_now - m_span->currentData().toLongLong() * kDay;
    const int id = m_choice->currentData().toInt();
    std::vector<ChartSeries> series;
    if (id == kTemperatureRange) {
        series.push_back({"Temperature, lowest to highest of each day (°C)",
                          DailyRange(m_read.samples, from), true});
    } else {
        ChartSeries raw{"Raw value", {}, false};
        ChartSeries normalised{"Normalised value", {}, false};
        for (const HistorySample& sample : m_read.samples) {
            if (sample.taken < from) {
                continue;
            }
            for (const AttributeSample& attribute : sample.attributes) {
                if (attribute.id == id) {
                    raw.points.push_back({sample.taken, static_cast<double>(attribute.raw), 0});
                    normalised.points.push_back({sample.taken, 0.0 + attribute.value, 0});
                }
            }
        }
        // The order decides the sides: raw values get the left scale and the first colour,
        // normalised ones the right.
        series = {std::move(raw), std::move(normalised)};
    }
    // Counted before the series are moved into the chart. Both branches leave at least one series,
    // so front() is valid; raw and normalised have equally many points.
    const std::size_t points = series.front().points.size();
    m_chart->show(std::move(series), from, m_now);
    QString text;
    if (m_read.samples.empty()) {
        text = "No history of this drive yet: Tovalin keeps a sample of every drive once an hour "
               "while it runs.";
    } else {
        // The first number counts all samples read, the last only the points drawn: days for the
        // daily range, samples for an attribute. The start date is that of the first sample, so it
        // relies on them being oldest first.
        text =
            QString("%1 hourly samples kept since %2; %3 in this span.")
                .arg(m_read.samples.size())
                .arg(QLocale().toString(QDateTime::fromSecsSinceEpoch(m_read.samples.front().taken),
                                        QLocale::ShortFormat))
                .arg(id == kTemperatureRange ? QString("%1 days").arg(points)
                                             : QString("%1 samples").arg(points));
    }
    if (m_read.damagedRows > 0) {
        text += QString(" %1 damaged samples were left out.").arg(m_read.damagedRows);
    }
    m_status->setText(text);
}

} // namespace tovalin
