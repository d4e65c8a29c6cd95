// SPDX-License-Identifier: GPL-3.0-or-later
// The window with a drive in standby on a real display (Xvfb): the drive list after a poll
// that left the drive asleep, and the preferences page with "Don't wake sleeping drives", at
// the default font and a larger one. The screenshots are kept as build artifacts; the check
// is that every cell of the list shows its text whole.
//
// Usage: sleeping_drive_screenshot OUTPUT_FOLDER

#include "window_rig.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QScreen>
#include <QTest>
#include <cstdio>

using namespace tovalin;
using namespace tovalin::testing;

namespace {

// Grabs the form; returns the number of list cells whose text does not fit.
int shoot(const QString& folder, const QString& suffix)
{
    WindowRig rig;
    rig.monitor.setDrive(0, {"WDC WD5000AAKS-00TMA0", 38, {{1}}});
    rig.monitor.setDrive(1, {"ST2000DM001-1CH164", 41, {{1}, {5, true, 10, 10, 50, 0}}});
    rig.monitor.drives->drive(1).powerModeCount = 0x00;
    TMainForm& form = rig.start();
    form.show();
    if (!QTest::qWaitForWindowExposed(&form) || !rig.monitor.poll()) {
        std::fprintf(stderr, "the window was never shown or polled\n");
        return 1;
    }
    rig.readsSettle();
    QTest::qWait(300);
    int cut = 0;
    const DriveListView& list = *form.driveList();
    for (int row = 0; row < list.model()->rowCount(); ++row) {
        for (int column = 1; column < list.model()->columnCount(); ++column) {
            const QModelIndex index = list.model()->index(row, column);
            QFont font = list.font();
            font.setBold(true); // the widest a row is drawn
            const int needed = QFontMetrics(font).horizontalAdvance(index.data().toString()) + 8;
            if (needed > list.columnWidth(column)) {
                std::fprintf(stderr, "cut: %s\n", qPrintable(index.data().toString()));
                ++cut;
            }
        }
    }
    bool saved = form.grab().save(folder + "/sleeping-drive-list" + suffix + ".png");
    rig.click(TMainForm::Preference);
    QTest::qWait(300);
    saved = form.grab().save(folder + "/preferences-sleeping-drives" + suffix + ".png") && saved;
    if (!saved) {
        std::fprintf(stderr, "cannot write the screenshots into %s\n", qPrintable(folder));
        return 1;
    }
    return cut;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "Usage: sleeping_drive_screenshot OUTPUT_FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    int cut = shoot(folder, "");
    QFont larger = QApplication::font();
    larger.setPointSizeF(larger.pointSizeF() * 1.5);
    QApplication::setFont(larger);
    cut += shoot(folder, "-large-font");
    std::printf("%s\n", cut == 0 ? "the sleeping drive's row shows whole"
                                 : "the sleeping drive's row is cut, or no screenshot");
    return cut == 0 ? 0 : 1;
}
