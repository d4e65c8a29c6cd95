// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// ts6, "Performance": the temperature of every listed drive over time. A legend names each
// drive in its line's colour; below it the strip chart draws line i from the "Temp" column of
// the drive list's row i, sampled once a second from start-up on, whether or not the page is
// shown. As disks come and go the legend follows the rows, and each drive's line keeps what it
// drew, in its new row's colour; a drive that went takes its line with it. 1 degree Celsius is 1
// percent of the chart's height: 0 on the bottom edge, 50 at mid-height beside the "50" label,
// above 100 off the top.

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

class QLabel;
class QTreeWidget;

namespace tovalin {

class DriveListModel;
class StripChart;

class PerformancePage : public QWidget {
    Q_OBJECT

public:
    explicit PerformancePage(DriveListModel& rows, QWidget* parent = nullptr);

    // Once at start-up, after detection: the legend from the drive list's rows, and the chart
    // switched on. Like the chart's own switch it toggles, so a second call stops the chart,
    // and "Could not load performace!" says that it is not running.
    void LoadPerformance();

    // One tick of the chart now, as its timer makes every second.
    void tick();

    // How a message reaches the user; a message box unless a test listens instead.
    void setMessageShower(std::function<void(const QString&)> show) { m_show = std::move(show); }

    StripChart* chart() const { return PPerformance; }
    QTreeWidget* legend() const { return DrvColorList; }

private:
    void fillLegend();
    // The rows came, went or moved: each line goes with its row.
    void followRows();
    // After every tick: each row's "Temp" becomes its line's position for the next one.
    void PPerformanceUpdate();

    DriveListModel& m_rows;
    QTreeWidget* DrvColorList;
    QLabel* Label4;
    StripChart* PPerformance;
    QLabel* JvLabel1; // "0"
    QLabel* JvLabel2; // "50"
    std::function<void(const QString&)> m_show;
    std::vector<std::uint64_t> m_lineKeys; // the key of the row each line draws
    bool m_loaded = false;
};

} // namespace tovalin
