// SPDX-License-Identifier: GPL-3.0-or-later
// The temperature icons in a real notification area (Xvfb with trayer): a screenshot of the
// screen shows each icon with its digits on its colour. The screenshot is kept beside the test.

#include "notify/tray_temperature_icon.h"

#include <QApplication>
#include <QScreen>
#include <QTest>

using namespace tovalin;

// Puts two temperature icons in the system tray, grabs the whole screen and measures the pixels
// where the tray reports each icon. The tray must be available before the icons are made, and both
// icons need a valid place on screen before the grab. shareNear then gives the share of each
// rectangle taken by the background and by the digits.
class TrayScreenshotTest : public QObject {
    Q_OBJECT

private slots:
    void iconsShowTheirDigitsOnTheirColours();
};

namespace {

// The share of pixels of `area` near `colour`.
double shareNear(const QImage& image, const QRect& area, const QColor& colour)
{
    int near = 0;
    // QRect's bottom() and right() are the last row and column inside it, so <= visits exactly
    // width * height pixels.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // The channel differences are summed: white against red gives 0 + 255 + 255 = 510, far
            // above 90, so a half-blended pixel at a digit's edge counts for neither.
            near += std::abs(pixel.red() - colour.red()) +
                                std::abs(pixel.green() - colour.green()) +
                                std::abs(pixel.blue() - colour.blue()) <
                            90
                        ? 1
                        : 0;
        }
    }
    return static_cast<double>(near) / (area.width() * area.height());
}

} // namespace

void TrayScreenshotTest::iconsShowTheirDigitsOnTheirColours()
{
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 15000);
    TrayTemperatureIcon red(nullptr);
    red.setColour(255);
    red.setText("41");
    red.setToolTip("RED DRIVE");
    red.setVisible(true);
    TrayTemperatureIcon yellow(nullptr);
    // Red is the lowest byte and green the next: 65535 = 255 + 255 * 256, the yellow (255, 255, 0)
    // expected below.
    yellow.setColour(65535);
    yellow.setText("38");
    yellow.setVisible(true);
    QTRY_VERIFY_WITH_TIMEOUT(
        red.trayIcon().geometry().isValid() && yellow.trayIcon().geometry().isValid(), 15000);
    QTest::qWait(500); // let the tray paint

    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const QString file = QCoreApplication::applicationDirPath() + "/tray-screenshot.png";
    QVERIFY(screen.save(file));
    qInfo("screenshot: %s", qPrintable(file));

    struct Expected {
        TrayTemperatureIcon* icon;
        QColor background;
        QColor ink;
    };
    for (const Expected& e : {Expected{&red, QColor(255, 0, 0), Qt::white},
                              Expected{&yellow, QColor(255, 255, 0), Qt::black}}) {
        // Clipping keeps pixelColor inside the image, and the check for an empty area keeps
        // shareNear from dividing by zero.
        const QRect area = e.icon->trayIcon().geometry().intersected(screen.rect());
        QVERIFY(!area.isEmpty());
        const double background = shareNear(screen, area, e.background);
        const double ink = shareNear(screen, area, e.ink);
        QVERIFY2(background > 0.3, qPrintable(QString("background share %1").arg(background)));
        QVERIFY2(ink > 0.05, qPrintable(QString("digit share %1").arg(ink)));
    }
    QVERIFY(red.trayIcon().geometry() != yellow.trayIcon().geometry());
}

QTEST_MAIN(TrayScreenshotTest)
#include "tray_screenshot_test.moc"
