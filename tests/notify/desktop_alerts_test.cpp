// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop pop-ups on the offscreen platform.

#include "notify/desktop_alerts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>

using namespace tovalin;

// Opens pop-ups through DesktopAlerts and inspects the resulting DesktopAlert windows, with a
// local instance in each test so that no pop-up carries over to the next. DesktopMessage takes the
// message first and the header second, and openAlerts then lists the windows on screen, the oldest
// first. After a close or a click on the button, the tests let the event loop run before they look
// at the list again. The only application-wide state they change is the font, which the last test
// puts back when it ends.
class DesktopAlertsTest : public QObject {
    Q_OBJECT

private slots:
    void stacksUpwardFromTheBottomRight();
    void equalAlertIsNotOpenedTwiceWhileOnScreen();
    void closeButtonIsTheOnlyInteraction();
    void closesItselfAfterItsDisplayTime();
    void textsShowAsTextAndWhole_data();
    void textsShowAsTextAndWhole();
};

void DesktopAlertsTest::stacksUpwardFromTheBottomRight()
{
    DesktopAlerts alerts;
    alerts.DesktopMessage("Temperature notify", "WDC WD5000AAKS-00TMA0");
    alerts.DesktopMessage("Spin Retry Count waring", "ST9160821AS");
    const auto open = alerts.openAlerts();
    QCOMPARE(open.size(), std::size_t{2});
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect first = open[0]->frameGeometry();
    const QRect second = open[1]->frameGeometry();
    QVERIFY(area.contains(first) && area.contains(second));
    // The pop-up is already known to lie inside the area, so the difference cannot be negative and
    // the bound limits the margin from both sides.
    QVERIFY(area.right() - first.right() <= DesktopAlerts::kGap);
    QVERIFY(area.bottom() - first.bottom() <= DesktopAlerts::kGap);
    // Screen y grows downwards, so a smaller bottom than the other's top means higher up, without
    // overlap.
    QVERIFY(second.bottom() < first.top()); // the newer one above the older
    QCOMPARE(open[0]->header(), QString("WDC WD5000AAKS-00TMA0"));
    QCOMPARE(open[0]->message(), QString("Temperature notify"));
    QVERIFY(open[0]->isVisible());

    open[0]->close(); // the older goes: the newer moves down into its place
    QCoreApplication::processEvents();
    QCOMPARE(alerts.openAlerts().size(), std::size_t{1});
    // `first` is a copy of the rectangle taken before the close, so it still holds the freed place
    // once its window has gone.
    QCOMPARE(alerts.openAlerts()[0]->frameGeometry().bottom(), first.bottom());
}

void DesktopAlertsTest::equalAlertIsNotOpenedTwiceWhileOnScreen()
{
    DesktopAlerts alerts;
    alerts.DesktopMessage("Temperature notify", "DRIVE");
    alerts.DesktopMessage("Temperature notify", "DRIVE");
    alerts.DesktopMessage("Temperature notify", "OTHER DRIVE");
    // Message and header are compared together: the second call repeats both and opens nothing,
    // the third differs in the header alone and opens its own, so three calls leave two pop-ups.
    QCOMPARE(alerts.openAlerts().size(), std::size_t{2});
    alerts.openAlerts()[0]->close();
    QCoreApplication::processEvents();
    alerts.DesktopMessage("Temperature notify", "DRIVE"); // closed: it may come again
    // The close left only the one for OTHER DRIVE; the repeated text is no longer on screen, so it
    // opens again and makes two.
    QCOMPARE(alerts.openAlerts().size(), std::size_t{2});
}

void DesktopAlertsTest::closeButtonIsTheOnlyInteraction()
{
    DesktopAlerts alerts;
    alerts.DesktopMessage("Hard Disk M  Warning Please check", "Tovalin");
    DesktopAlert* alert = alerts.openAlerts().at(0);
    const auto buttons = alert->findChildren<QAbstractButton*>();
    // findChildren searches the whole widget tree, so this also rules out a button nested in an
    // inner widget.
    QCOMPARE(buttons.size(), 1);
    const auto* picture = alert->findChild<QLabel*>("picture");
    QVERIFY(picture != nullptr);
    QCOMPARE(picture->pixmap().size(), QSize(33, 33));
    QTest::mouseClick(alert, Qt::LeftButton); // clicking the body does nothing
    QCOMPARE(alerts.openAlerts().size(), std::size_t{1});
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    QCoreApplication::processEvents();
    QVERIFY(alerts.openAlerts().empty());
}

void DesktopAlertsTest::closesItselfAfterItsDisplayTime()
{
    DesktopAlerts alerts;
    // Set before the pop-up opens, so that this pop-up already gets the short time.
    alerts.setDisplayTime(100);
    alerts.DesktopMessage("Temperature notify", "DRIVE");
    QCOMPARE(alerts.openAlerts().size(), std::size_t{1});
    // The macro keeps the event loop running while it waits, which lets the timed close happen,
    // and it passes as soon as the list is empty; the 10 seconds are only a ceiling for a slow
    // machine.
    QTRY_VERIFY_WITH_TIMEOUT(alerts.openAlerts().empty(), 10000);
}

void DesktopAlertsTest::textsShowAsTextAndWhole_data()
{
    // Without a space there is nowhere to wrap, and W is among the widest letters, so this is the
    // hardest text to fit on one line.
    const QString longestModel = QString(40, 'W'); // a model text is at most 40 characters
    const QString spacedModel = "HITACHI HDS721050CLA362 JP1532 FA3C0B2R"; // 40 characters
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("message");
    QTest::addColumn<double>("fontScale");
    QTest::newRow("start-up notice")
        << "Tovalin"
        << "Hard Disk WDC WD5000AAKS-00TMA0  Warning Please check" << 1.0;
    QTest::newRow("longest start-up notice")
        << "Tovalin"
        << "Hard Disk " + longestModel + "  Warning Please check" << 1.0;
    QTest::newRow("longest header") << longestModel << "Hardware ECC Recovered waring" << 1.0;
    // A label that guessed its format could take this for an image tag and entities; it has to
    // appear character for character.
    QTest::newRow("markup in a model text") << R"(<img src="/etc/hostname" width=1>&lt;&lt;)"
                                            << "Temperature notify" << 1.0;
    QTest::newRow("larger font: wrapped, grown downwards")
        << spacedModel << "Hard Disk " + spacedModel + "  Warning Please check" << 2.0;
}

// Every label of the pop-up takes its text literally and has room for all of it.
void DesktopAlertsTest::textsShowAsTextAndWhole()
{
    QFETCH(QString, header);
    QFETCH(QString, message);
    QFETCH(double, fontScale);
    const QFont usual = QApplication::font();
    QFont font = usual;
    font.setPointSizeF(usual.pointSizeF() * fontScale);
    QApplication::setFont(font);
    // A failing check returns from the function early, so the font is restored by a guard;
    // otherwise later rows would read the scaled font as the usual one and multiply it again.
    const auto restoreFont = qScopeGuard([&usual] { QApplication::setFont(usual); });
    DesktopAlerts alerts;
    alerts.DesktopMessage(message.toStdString(), header.toStdString());
    DesktopAlert* alert = alerts.openAlerts().at(0);
    // Sizes are read only once the window is exposed, when its layout has been applied.
    QVERIFY(QTest::qWaitForWindowExposed(alert));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY(area.contains(alert->frameGeometry()));
    for (const char* name : {"header", "message"}) {
        const auto* label = alert->findChild<QLabel*>(name);
        QVERIFY(label != nullptr);
        QCOMPARE(label->text(), QString(name) == "header" ? header : message);
        QCOMPARE(label->textFormat(), Qt::PlainText);
        const QRect room = label->contentsRect();
        // The text is wrapped at the label's real width with practically unlimited height, so
        // `needed` shows the full wrapped height. A word too long to wrap makes it wider than the
        // room instead, which is why both dimensions are compared.
        const QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, room.width(), 100000),
                                                               Qt::TextWordWrap, label->text());
        QVERIFY2(needed.width() <= room.width() && needed.height() <= room.height(),
                 qPrintable(QString("%1 needs %2x%3, has %4x%5")
                                .arg(name)
                                .arg(needed.width())
                                .arg(needed.height())
                                .arg(room.width())
                                .arg(room.height())));
        // A label may have room for its text and still reach past the pop-up's edge, where it
        // would be cut off.
        QVERIFY(alert->rect().contains(label->geometry()));
    }
}

QTEST_MAIN(DesktopAlertsTest)
#include "desktop_alerts_test.moc"
