// SPDX-License-Identifier: GPL-3.0-or-later
// The log viewer on a real display (Xvfb): a screenshot of it over the screen, kept as a
// build artifact, and a check that it shows its records whole.
//
// Usage: log_viewer_screenshot OUTPUT.png

#include "ui/log_viewer.h"

#include <QApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "Usage: log_viewer_screenshot OUTPUT.png\n");
        return 2;
    }
    tovalin::EventLog log;
    log.add("15/12/2026 09:12:44", "Failing Now", "WDC WD20EARS-00MVWB0 Reallocated Sector Count");
    log.add("15/12/2026 09:12:44", "Warning", "Hitachi HDS721010CLA632 Spin Retry Count");
    log.add("15/12/2026 09:12:45", "Failed In Past", "Maxtor 6Y120P0 Seek Error Rate");
    tovalin::LogViewer viewer(log);
    viewer.show();
    if (!QTest::qWaitForWindowExposed(&viewer)) {
        std::fprintf(stderr, "the viewer was never shown\n");
        return 1;
    }
    QTest::qWait(300);
    const QPixmap screen = viewer.screen()->grabWindow(0);
    if (!screen.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    // Every text whole: no column narrower than what it shows.
    const QTreeWidget& list = *viewer.list();
    int failures = 0;
    for (int column = 0; column < list.columnCount(); ++column) {
        for (int row = 0; row < list.topLevelItemCount(); ++row) {
            const QString text = list.topLevelItem(row)->text(column);
            if (list.fontMetrics().horizontalAdvance(text) > list.columnWidth(column)) {
                std::fprintf(stderr, "cut: %s\n", qPrintable(text));
                ++failures;
            }
        }
    }
    const bool shown = list.topLevelItemCount() == 3 && viewer.isVisible();
    std::printf("%s\n", shown && failures == 0 ? "the viewer shows its records whole"
                                               : "the viewer does not show its records whole");
    return shown && failures == 0 ? 0 : 1;
}
