// SPDX-License-Identifier: GPL-3.0-or-later
#include "strip_chart.h"

#include "accessible_role.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace tovalin {

namespace {

// Each line at least 4.5:1 against the black, where the legend shows the drives' names in
// them, and 3:1 against the dim grid it crosses.
const std::array<QColor, StripChart::kLineCount> kLineColours = {
    QColor(0, 255, 0),     QColor(255, 255, 0),   QColor(255, 0, 0),     QColor(0, 176, 0),
    QColor(128, 128, 0),   QColor(0, 160, 160),   QColor(128, 128, 128), QColor(192, 192, 192),
    QColor(255, 255, 0),   QColor(255, 0, 255),   QColor(0, 255, 255),   QColor(255, 255, 255),
    QColor(192, 220, 192), QColor(166, 202, 240), QColor(0, 204, 204),   QColor(100, 139, 203),
    QColor(0, 204, 102),   QColor(255, 204, 204), QColor(255, 255, 204), QColor(204, 255, 204),
    QColor(135, 255, 121), QColor(189, 208, 253), QColor(227, 198, 187), QColor(237, 120, 208),
};

// Samples a width shows: one every kStepsPerTick pixels, and one beyond the left edge where
// the oldest visible segment starts.
std::size_t SamplesAcross(int width)
{
    return static_cast<std::size_t>(std::max(0, width) / StripChart::kStepsPerTick + 2);
}

} // namespace

const QColor StripChart::Background(0, 0, 0);
const QColor StripChart::Grid(0, 56, 0);
const QColor StripChart::BaseLine(255, 0, 0);

QColor StripChart::lineColour(int line)
{
    return kLineColours.at(static_cast<std::size_t>(line));
}

StripChart::StripChart(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent); // every paint fills the whole chart
    // A screen reader cannot read lines: whoever places the chart names it and describes
    // what it shows.
    SetAccessibleRole(this, QAccessible::Chart);
    m_timer.setInterval(kTickMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, &StripChart::tick);
    keepSamplesFor(width());
}

void StripChart::setRunning(bool running)
{
    if (running) {
        m_timer.start();
    } else {
        m_timer.stop();
    }
}

void StripChart::setPosition(int line, int position)
{
    m_positions.at(static_cast<std::size_t>(line)) = position;
}

int StripChart::position(int line) const
{
    return m_positions.at(static_cast<std::size_t>(line));
}

void StripChart::moveLines(const std::vector<int>& from)
{
    const auto moved = [&from](const Sample& sample) {
        Sample result{};
        for (std::size_t line = 0; line < from.size() && line < result.size(); ++line) {
            const int source = from[line];
            if (source >= 0 && source < kLineCount) {
                result[line] = sample[static_cast<std::size_t>(source)];
            }
        }
        return result;
    };
    m_positions = moved(m_positions);
    for (Sample& sample : m_history) {
        sample = moved(sample);
    }
    update();
}

int StripChart::rowOf(int position) const
{
    const double height = this->height();
    if (height < 1) {
        return 0; // nothing to draw on
    }
    const double row = height - std::round(position * height / 100.0);
    // Far off the top is drawn a little off the top: the visible part looks the same.
    return static_cast<int>(std::clamp(row, -10.0 * height, height - 1));
}

void StripChart::tick()
{
    // A chart not yet shown has had no resize event, however it was sized.
    keepSamplesFor(width());
    m_newest = (m_newest + 1) % m_history.size();
    m_history[m_newest] = m_positions;
    m_count = std::min(m_count + 1, m_history.size());
    m_scrollPhase = (m_scrollPhase + kStepsPerTick) % kScrollGrid;
    // Hidden or minimised, the samples are all a tick keeps: the picture is painted from them
    // when the chart is seen again.
    if (isVisible() && !window()->isMinimized()) {
        update();
    }
    emit updated();
}

const StripChart::Sample& StripChart::sampleFromNewest(std::size_t age) const
{
    return m_history[(m_newest + m_history.size() - age) % m_history.size()];
}

void StripChart::keepSamplesFor(int width)
{
    const std::size_t wanted = SamplesAcross(width);
    if (wanted == m_history.size()) {
        return;
    }
    const std::size_t kept = std::min(m_count, wanted);
    std::vector<Sample> resized(wanted);
    for (std::size_t age = 0; age < kept; ++age) {
        resized[kept - 1 - age] = sampleFromNewest(age);
    }
    m_history = std::move(resized);
    m_count = kept;
    m_newest = kept == 0 ? m_history.size() - 1 : kept - 1;
}

void StripChart::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    keepSamplesFor(width());
}

void StripChart::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this); // clipped to what needs painting
    const int width = this->width();
    const int height = this->height();
    const int right = width - 1;
    painter.fillRect(rect(), Background);

    painter.setPen(Grid);
    for (int x = right - m_scrollPhase; x >= 0; x -= kScrollGrid) {
        painter.drawLine(x, 0, x, height - 1);
    }
    for (int units = kValueGrid; units <= kValueRange; units += kValueGrid) {
        const int y = height - static_cast<int>(
                                   std::lround(static_cast<double>(units) * height / kValueRange));
        painter.drawLine(0, y, right, y);
    }
    painter.setPen(BaseLine);
    painter.drawLine(0, height - 1, right, height - 1);

    // Only the samples the width shows, whatever the ring holds.
    const std::size_t shown = std::min(m_count, SamplesAcross(width));
    if (shown == 0) {
        return;
    }
    // Line 0 last, so that the first drives' lines lie over the unused ones on the bottom edge.
    for (int line = kLineCount - 1; line >= 0; --line) {
        m_points.clear();
        for (std::size_t age = 0; age < shown; ++age) {
            const int x = right - static_cast<int>(age) * kStepsPerTick;
            const QPoint point(x, rowOf(sampleFromNewest(age)[static_cast<std::size_t>(line)]));
            // A level stretch is one segment: most lines are level most of the time, and
            // the segments, not the pixels, are what a paint costs.
            const std::size_t count = m_points.size();
            if (count >= 2 && m_points[count - 1].y() == point.y() &&
                m_points[count - 2].y() == point.y()) {
                m_points.back() = point;
            } else {
                m_points.push_back(point);
            }
        }
        painter.setPen(lineColour(line));
        if (m_points.size() == 1) {
            painter.drawPoint(m_points.front());
        } else {
            painter.drawPolyline(m_points.data(), static_cast<int>(m_points.size()));
        }
    }
}

} // namespace tovalin
