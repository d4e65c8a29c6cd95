// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A strip chart of 24 coloured lines over time. Every tick takes each line's current position
// as a new sample at the right edge and moves what is drawn 2 pixels to the left; then
// `updated` is raised, so positions set there appear at the next tick. The picture is painted
// from the samples kept (as many as fit the width), never scrolled as pixels, so showing,
// resizing or restyling the chart always draws the right picture, and a tick costs the same
// however long the chart has run. While the chart is not visible a tick only records.
//
// A position is a percentage of the height above the bottom edge: 0 lies on the bottom edge,
// 50 at mid-height, 100 on the top edge; beyond 100 is off the top. Black background whatever
// the theme (the lines' colours are chosen against it), a dim green grid that no line's colour
// comes near (every 10 units of the value range 0 to 200 from the bottom, and every 16 pixels of
// scrolling), red base line along the bottom edge.

#include <QColor>
#include <QTimer>
#include <QWidget>
#include <array>
#include <vector>

namespace tovalin {

class StripChart : public QWidget {
    Q_OBJECT

public:
    static constexpr int kLineCount = 24;
    static constexpr int kStepsPerTick = 2; // one step is one pixel
    static constexpr int kValueRange = 200;
    static constexpr int kValueGrid = 10;  // value units between horizontal grid lines
    static constexpr int kScrollGrid = 16; // pixels of scrolling between vertical grid lines
    static constexpr int kTickMilliseconds = 1000;

    static const QColor Background;
    static const QColor Grid;
    static const QColor BaseLine;
    // The colour of line `line`, 0 to kLineCount - 1.
    static QColor lineColour(int line);

    explicit StripChart(QWidget* parent = nullptr);

    // The running state: a tick every second while running.
    void setRunning(bool running);
    bool isRunning() const { return m_timer.isActive(); }

    // The position line `line` is drawn at from the next tick on; written as given, unclamped.
    void setPosition(int line, int position);
    int position(int line) const;

    // The lines move with their drives as drives come and go: line i takes what line from[i]
    // drew and its position; a line from none (-1), or past from's end, draws on the bottom edge
    // from then back, as an unused line does.
    void moveLines(const std::vector<int>& from);

    // The pixel row of a position: 0 is the last row, kept inside the chart.
    int rowOf(int position) const;

public slots:
    // One tick: each line's position becomes its newest sample, the picture moves on, and
    // `updated` is raised.
    void tick();

signals:
    void updated();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    using Sample = std::array<int, kLineCount>;

    // Keeps as many samples as the width shows, the newest of those there are.
    void keepSamplesFor(int width);
    const Sample& sampleFromNewest(std::size_t age) const;

    QTimer m_timer;
    Sample m_positions{};
    // A ring of the newest samples: m_history[m_newest] is the newest of m_count.
    std::vector<Sample> m_history;
    std::size_t m_newest = 0;
    std::size_t m_count = 0;
    // How far the vertical grid has moved since it last lay on the right edge.
    int m_scrollPhase = 0;
    std::vector<QPoint> m_points; // reused by every paint
};

} // namespace tovalin
