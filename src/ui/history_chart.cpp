// SPDX-License-Identifier: GPL-3.0-or-later
#include "history_chart.h"

#include "row_colours.h"

#include <QDateTime>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace tovalin {

namespace {

// Turns one or two time series into a painted chart. show() stores the series and the time range
// and asks for a repaint; paintEvent() then works everything out afresh from those members, the
// widget's size, its font and its palette. It draws the frame and dates first, then for each
// series takes a round-stepped range from ScaleOf(), maps values and times to pixels with it, and
// draws labels, band and line. Both series share the time axis, but each has its own value scale.
struct Scale {
    double low = 0;
    double high = 1;
    double step = 1;
};

// A range with round steps that holds every value of the series.
Scale ScaleOf(const ChartSeries& series)
{
    // An empty series gets the default 0 to 1, so the axis can still be labelled and the height of
    // the range is not zero.
    if (series.points.empty()) {
        return {};
    }
    double low = series.points.front().value;
    double high = low;
    for (const ChartPoint& point : series.points) {
        low = std::min(low, point.value);
        // The upper edge counts only for bands; in a plain line it is unused, and its 0 would
        // stretch a range of negative values.
        high = std::max({high, point.value, series.band ? point.high : point.value});
    }
    // A flat series would give a range of zero, for which the logarithm below has no finite
    // result. A constant 100 becomes 99 to 101.
    if (high - low < 1) {
        low -= 1;
        high += 1;
    }
    // Aims at about four steps, rounded up to 1, 2, 5 or 10 times a power of ten. Values from 31
    // to 47 give rough 4 and magnitude 1, so the step is 5 and the range 30 to 50.
    const double rough = (high - low) / 4;
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    double step = magnitude;
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        step = factor * magnitude;
        if (step >= rough) {
            break;
        }
    }
    step = std::max(step, 1.0); // every value a drive reports is a whole number
    return {std::floor(low / step) * step, std::ceil(high / step) * step, step};
}

QString NumberText(double value)
{
    return QLocale().toString(value, 'f', std::abs(value - std::round(value)) < 1e-9 ? 0 : 1);
}

} // namespace

HistoryChart::HistoryChart(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    setMinimumSize(360, 200);
}

void HistoryChart::show(std::vector<ChartSeries> series, std::int64_t from, std::int64_t to)
{
    m_series = std::move(series);
    m_from = from;
    // Keeps the span at one second or more, because paintEvent() divides by it to place points.
    m_to = std::max(to, from + 1);
    update();
}

QColor HistoryChart::seriesColour(int index) const
{
    const bool dark = rowcolours::IsDark(palette().color(QPalette::Base));
    if (index == 0) {
        return dark ? QColor(110, 180, 255) : QColor(0, 90, 190);
    }
    return dark ? QColor(255, 170, 80) : QColor(166, 77, 0);
}

QColor HistoryChart::gridColour() const
{
    return rowcolours::Blend(palette().color(QPalette::Base), palette().color(QPalette::Text),
                             0.25);
}

void HistoryChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics metrics = fontMetrics();
    // Room for ten digits beside the plot. The right side needs it only when a second series puts
    // its scale there.
    const int margin = metrics.horizontalAdvance("0000000000") + 8;
    const QRect plot =
        rect().adjusted(margin, metrics.height() + 8, m_series.size() > 1 ? -margin : -16,
                        -(metrics.height() * 2 + 8));
    const QColor text = palette().color(QPalette::Text);
    const QColor grid = gridColour();
    painter.setPen(grid);
    painter.drawRect(plot);

    // Dates along the bottom, about one label per 110 pixels.
    const std::int64_t span = m_to - m_from;
    const int labels = std::max(2, plot.width() / 110);
    for (int i = 0; i <= labels; ++i) {
        // Multiplying before dividing keeps the integer result exact to the second; the last label
        // falls on m_to itself.
        const std::int64_t time = m_from + span * i / labels;
        const int x = plot.left() + plot.width() * i / labels;
        painter.setPen(grid);
        painter.drawLine(x, plot.top(), x, plot.bottom());
        painter.setPen(text);
        const QDateTime when = QDateTime::fromSecsSinceEpoch(time);
        const QString label = span <= 3 * 24 * 3600 ? QLocale().toString(when, "MMM d hh:mm")
                                                    : QLocale().toString(when.date(), "MMM d");
        const int width = metrics.horizontalAdvance(label);
        // The label is centred under its grid line, but pushed inwards at the ends so that it is
        // not cut off by the widget's edge.
        painter.drawText(std::clamp(x - width / 2, 0, this->width() - width),
                         plot.bottom() + metrics.height() + 2, label);
    }

    for (std::size_t index = 0; index < m_series.size() && index < 2; ++index) {
        const ChartSeries& series = m_series[index];
        const Scale scale = ScaleOf(series);
        const QColor colour = seriesColour(static_cast<int>(index));
        const auto yOf = [&](double value) {
            // Pixels grow downwards, so the value is subtracted from the bottom. On a scale of 30
            // to 50 and a height of 200, 40 lies 100 pixels above the bottom.
            return plot.bottom() - (value - scale.low) / (scale.high - scale.low) * plot.height();
        };
        const auto xOf = [&](std::int64_t time) {
            // The cast comes before the division; in integers, any time inside the span would give
            // 0.
            return plot.left() + static_cast<double>(time - m_from) / span * plot.width();
        };
        // The scale of the first series on the left, of the second on the right.
        painter.setPen(index == 0 ? text : colour);
        // Half a step of slack keeps the top label when repeated additions end slightly above
        // scale.high.
        for (double value = scale.low; value <= scale.high + scale.step / 2; value += scale.step) {
            const int y = static_cast<int>(yOf(value));
            const QString label = NumberText(value);
            const int x =
                index == 0 ? plot.left() - 6 - metrics.horizontalAdvance(label) : plot.right() + 6;
            painter.drawText(x, y + metrics.ascent() / 2, label);
            // Only the first series draws horizontal grid lines, as the second scale's steps need
            // not fall on them. The pen then returns to the text colour for the next label.
            if (index == 0) {
                painter.setPen(grid);
                painter.drawLine(plot.left(), y, plot.right(), y);
                painter.setPen(text);
            }
        }
        painter.setPen(colour);
        painter.drawText(index == 0 ? plot.left()
                                    : plot.right() - metrics.horizontalAdvance(series.label),
                         plot.top() - 6, series.label);
        if (series.points.empty()) {
            continue;
        }
        QPainterPath line;
        QPainterPath upper;
        for (const ChartPoint& point : series.points) {
            const QPointF at(xOf(point.time), yOf(point.value));
            // The first point must be a moveTo: lineTo on an empty path would start from the
            // widget's origin.
            line.elementCount() == 0 ? line.moveTo(at) : line.lineTo(at);
            if (series.band) {
                const QPointF top(xOf(point.time), yOf(point.high));
                upper.elementCount() == 0 ? upper.moveTo(top) : upper.lineTo(top);
            }
        }
        // Cuts off points outside the time range, such as a day's point at noon when the range
        // starts that afternoon. The extra pixel keeps lines on the frame whole. Clipping ends
        // after each series, since the next one's labels lie outside the plot.
        painter.setClipRect(plot.adjusted(-1, -1, 1, 1));
        if (series.band) {
            // The outline runs along the upper edge from oldest to newest and back along the low
            // values from newest to oldest, which encloses the band.
            QPainterPath area = upper;
            for (auto point = series.points.rbegin(); point != series.points.rend(); ++point) {
                area.lineTo(xOf(point->time), yOf(point->value));
            }
            area.closeSubpath();
            QColor fill = colour;
            fill.setAlpha(70);
            painter.fillPath(area, fill);
            painter.strokePath(upper, QPen(colour, 1.5));
        }
        painter.strokePath(line, QPen(colour, series.band ? 1.5 : 2));
        // A path with a single point has no length to stroke, so a dot marks it.
        if (series.points.size() == 1) {
            painter.setBrush(colour);
            painter.drawEllipse(
                QPointF(xOf(series.points.front().time), yOf(series.points.front().value)), 3, 3);
        }
        painter.setClipping(false);
    }
}

} // namespace tovalin
