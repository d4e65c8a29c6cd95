// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A drive's history over time: one or two lines (each on its own scale, the first on the
// left, the second on the right) or a band from a low to a high line, with dates along the
// bottom. Drawn in the palette's colours, so it reads on light and dark themes alike.

#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

namespace tovalin {

struct ChartPoint {
    std::int64_t time = 0; // seconds since 1970
    double value = 0;
    double high = 0; // the band's upper edge; only for bands
};

struct ChartSeries {
    QString label;
    std::vector<ChartPoint> points; // oldest first
    bool band = false;
};

class HistoryChart : public QWidget {
    Q_OBJECT

public:
    explicit HistoryChart(QWidget* parent = nullptr);

    // Shows `series` (one or two) from `from` to `to`.
    void show(std::vector<ChartSeries> series, std::int64_t from, std::int64_t to);
    const std::vector<ChartSeries>& series() const { return m_series; }
    // The colour series `index` is drawn in, for the palette in use.
    QColor seriesColour(int index) const;
    // The frame and grid: a quarter of the way from the background to the text. The palette's
    // own grey (Mid) can be the background's very colour on a dark theme, and the grid with it.
    QColor gridColour() const;

    QSize sizeHint() const override { return {640, 320}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<ChartSeries> m_series;
    std::int64_t m_from = 0;
    std::int64_t m_to = 0;
};

} // namespace tovalin
