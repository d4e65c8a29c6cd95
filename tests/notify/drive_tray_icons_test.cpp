// SPDX-License-Identifier: GPL-3.0-or-later
// The tray temperature icons' logic over the drive list and a real settings file, with
// recorded icons, and the icon picture itself.

#include "notify/drive_tray_icons.h"
#include "notify/tray_temperature_icon.h"
#include "settings/settings_layout.h"
#include "settings/sqlite_settings.h"
#include "support/recorded_tray_icons.h"
#include "support/temp_folder.h"

#include <QTest>

using namespace tovalin;
using tovalin::testing::RecordedIcon;
using tovalin::testing::RecordedIcons;

namespace {

// Runs DriveTrayIcons over a row list and a settings database that are made afresh for each test,
// with a factory whose icons record what they were told to show. TaryReNew(true) makes icons for
// the watched rows, TaryReNew(false) brings the existing ones up to date, and
// ShowSystemTrayItems0Click applies changed ticks to both the icons and the settings keys. Colours
// come from the settings, digits and tooltips from the rows. The cast here is valid because each
// tray is given a RecordedIcons factory, and a null icon stays null. The last test needs no tray
// and checks the colour conversion and the drawn image directly.
RecordedIcon* recorded(TemperatureIcon* icon)
{
    return static_cast<RecordedIcon*>(icon);
}

} // namespace

class DriveTrayIconsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void startUpMakesIconsOfTheWatchedRows();
    void applyKeepsKeysAndIconsInStep();
    void twoDrivesOfOneModelTellTheirIconsApart();
    void aNewColourShowsAtOnce();
    void aSleepingDriveKeepsItsDigitsAndSaysSo();
    void pictureShowsTheDigitsOnTheColour();

private:
    // Declared before the settings, so when the test object is destroyed the folder goes after the
    // database object that uses a file in it.
    std::unique_ptr<testing::TempFolder> m_folder;
    std::unique_ptr<SqliteSettings> m_settings;
    std::unique_ptr<DriveListModel> m_rows;
    // What the tray passed to its poll callback, in call order.
    std::vector<bool> m_pollStates;
};

// Qt Test calls this before each test function, so ticks, keys and colours changed by one test do
// not reach the next.
void DriveTrayIconsTest::init()
{
    m_folder = std::make_unique<testing::TempFolder>();
    m_settings = std::make_unique<SqliteSettings>(m_folder->path() / "settings.db");
    m_rows = std::make_unique<DriveListModel>();
    m_rows->addRow({0, "RED DRIVE", "465 GB", "41", "OK", true});
    m_rows->addRow({1, "PLAIN DRIVE", "74 GB", "38", "OK", false});
    auto store = m_settings->open();
    store->OpenKey(layout::SettingsKey, true);
    // The colour is a value named after the drive's model. PLAIN DRIVE gets none, so its icon
    // shows the default colour.
    store->WriteInteger("RED DRIVE", 255); // red
    m_pollStates.clear();
}

void DriveTrayIconsTest::startUpMakesIconsOfTheWatchedRows()
{
    RecordedIcons factory;
    DriveTrayIcons tray(*m_rows, *m_settings, factory,
                        [this](bool on) { m_pollStates.push_back(on); });
    tray.TaryReNew(true);
    QCOMPARE(factory.made, 1);
    RecordedIcon* red = recorded(tray.icon(0));
    QVERIFY(red && red->visible);
    QCOMPARE(red->colour, 255);
    QCOMPARE(red->text, std::string("41"));
    QCOMPARE(red->toolTip, std::string("RED DRIVE"));
    QVERIFY(tray.icon(1) == nullptr);

    m_rows->setTemp(0, "43");
    m_rows->setTemp(1, "39");
    // Both temperatures changed, but row 1 is not watched: only the red icon follows, and the
    // count of icons made stays at one.
    tray.TaryReNew(false);
    QCOMPARE(red->text, std::string("43"));
    QCOMPARE(factory.made, 1);

    m_rows->setWatched(0, false); // unticked, not applied: frozen at its last text
    m_rows->setTemp(0, "50");
    tray.TaryReNew(false);
    QCOMPARE(red->text, std::string("43"));
    // Neither form of TaryReNew calls the poll callback; applying the ticks does.
    QVERIFY(m_pollStates.empty());
}

void DriveTrayIconsTest::applyKeepsKeysAndIconsInStep()
{
    RecordedIcons factory;
    DriveTrayIcons tray(*m_rows, *m_settings, factory,
                        [this](bool on) { m_pollStates.push_back(on); });
    // A store is opened anew at each call, so the answer comes from the settings as they are now.
    // KeyExists looks below the key just opened, hence the order of the two calls.
    const auto keyExists = [this](const char* caption) {
        auto store = m_settings->open();
        return store->OpenKey(layout::SettingsKey, false) && store->KeyExists(caption);
    };

    m_rows->setWatched(1, true); // tick the plain drive: its icon comes at once, yellow
    tray.ShowSystemTrayItems0Click();
    // Applying switches the poll off first and on again at the end.
    QCOMPARE(m_pollStates, (std::vector<bool>{false, true}));
    // The set-up stored only a value named RED DRIVE, not a key, so applying makes keys for the
    // watched rows whose tick did not change as well.
    QVERIFY(keyExists("PLAIN DRIVE") && keyExists("RED DRIVE"));
    RecordedIcon* plain = recorded(tray.icon(1));
    QVERIFY(plain && plain->visible);
    QCOMPARE(plain->colour, 65535);
    QCOMPARE(plain->text, std::string("38"));

    // Untick: the key and everything in it go, the icon hides.
    {
        auto store = m_settings->open();
        store->OpenKey(layout::DriveKey("PLAIN DRIVE"), false);
        // A marker inside the key: if it is missing after the drive is ticked again, the key was
        // really deleted and not just left unused.
        store->WriteInteger(layout::TemperatureLimit, 45);
    }
    m_rows->setWatched(1, false);
    tray.ShowSystemTrayItems0Click();
    QVERIFY(!keyExists("PLAIN DRIVE"));
    // The icon is hidden, not destroyed, so `plain` may still be used here and below.
    QVERIFY(!plain->visible);
    QVERIFY(!tray.enabled(1));

    // Tick again: the same icon shows again, and an empty key is made again.
    m_rows->setWatched(1, true);
    tray.ShowSystemTrayItems0Click();
    QCOMPARE(recorded(tray.icon(1)), plain);
    QVERIFY(plain->visible && tray.enabled(1));
    QVERIFY(keyExists("PLAIN DRIVE"));
    auto store = m_settings->open();
    store->OpenKey(layout::DriveKey("PLAIN DRIVE"), false);
    QVERIFY(!store->ValueExists(layout::TemperatureLimit));
    // One icon for each of the two drives; ticking again made no third.
    QCOMPARE(factory.made, 2);
}

void DriveTrayIconsTest::twoDrivesOfOneModelTellTheirIconsApart()
{
    // The list is replaced before the tray is built, because the tray keeps working on the list it
    // was given and sees later changes to it.
    m_rows = std::make_unique<DriveListModel>();
    m_rows->addRow({0, "TWIN", "465 GB", "47", "OK", true});
    m_rows->addRow({1, "TWIN", "465 GB", "31", "OK", true});
    RecordedIcons factory;
    DriveTrayIcons tray(*m_rows, *m_settings, factory, [](bool) {});
    tray.TaryReNew(true);
    QCOMPARE(recorded(tray.icon(0))->text, std::string("47"));
    QCOMPARE(recorded(tray.icon(1))->text, std::string("31"));
    // The drive number is added only because two rows share a model; a model that occurs once
    // shows its bare name, as RED DRIVE does above.
    QCOMPARE(recorded(tray.icon(0))->toolTip, std::string("TWIN (drive 0)"));
    QCOMPARE(recorded(tray.icon(1))->toolTip, std::string("TWIN (drive 1)"));

    // Unticking one twin keeps the key both share while the other is watched.
    {
        auto store = m_settings->open();
        store->OpenKey(layout::DriveKey("TWIN"), true);
        store->WriteInteger(layout::TemperatureLimit, 45);
    }
    // False both when the key is gone and when it exists without the limit, since opening with
    // false does not make it.
    const auto limitKept = [this] {
        auto store = m_settings->open();
        return store->OpenKey(layout::DriveKey("TWIN"), false) &&
               store->ValueExists(layout::TemperatureLimit);
    };
    m_rows->setWatched(1, false);
    tray.ShowSystemTrayItems0Click();
    // Keys are named by model, so row 1 and row 0 share one; deleting it for row 1 would have lost
    // the limit of the drive still watched.
    QVERIFY(limitKept());
    QVERIFY(!tray.enabled(1) && tray.enabled(0));
    m_rows->setWatched(0, false);
    tray.ShowSystemTrayItems0Click();
    QVERIFY(!limitKept()); // the last one unticked: the key goes
}

void DriveTrayIconsTest::aNewColourShowsAtOnce()
{
    RecordedIcons factory;
    DriveTrayIcons tray(*m_rows, *m_settings, factory, [](bool) {});
    tray.TaryReNew(true);
    QCOMPARE(recorded(tray.icon(0))->colour, 255);
    {
        auto store = m_settings->open();
        store->OpenKey(layout::SettingsKey, false);
        store->WriteInteger("RED DRIVE", 0xFF0000);
    }
    // No TaryReNew follows, so the new colour has to reach the existing icon through this call
    // alone.
    tray.refreshColours();
    QCOMPARE(recorded(tray.icon(0))->colour, 0xFF0000);
}

void DriveTrayIconsTest::aSleepingDriveKeepsItsDigitsAndSaysSo()
{
    m_rows = std::make_unique<DriveListModel>();
    m_rows->addRow({0, "TWIN", "465 GB", "47", "OK", true});
    m_rows->addRow({1, "TWIN", "465 GB", "31", "OK", true});
    RecordedIcons factory;
    DriveTrayIcons tray(*m_rows, *m_settings, factory, [](bool) {});
    tray.TaryReNew(true);
    m_rows->setAsleep(1, true);
    tray.TaryReNew(false); // after the poll that left it asleep
    QCOMPARE(recorded(tray.icon(1))->text, std::string("31"));
    QCOMPARE(recorded(tray.icon(1))->toolTip,
             std::string("TWIN (drive 1)\nAsleep: not read, the last temperature is shown"));
    // The note goes by row, not by model: the twin that is awake keeps its plain tooltip.
    QCOMPARE(recorded(tray.icon(0))->toolTip, std::string("TWIN (drive 0)"));
    m_rows->setAsleep(1, false);
    tray.TaryReNew(false);
    QCOMPARE(recorded(tray.icon(1))->toolTip, std::string("TWIN (drive 1)"));

    // Idle, and with bad sectors: each says so on a line of its own.
    m_rows->setIdleSince(1, "14:05");
    m_rows->setMediaProblems(1, "Bad sectors: 63 reallocated");
    tray.TaryReNew(false);
    QCOMPARE(recorded(tray.icon(1))->toolTip,
             std::string("TWIN (drive 1)\nIdle since 14:05: not read, the last temperature is "
                         "shown\nBad sectors: 63 reallocated"));
}

void DriveTrayIconsTest::pictureShowsTheDigitsOnTheColour()
{
    // The lowest byte is red, the next green and the third blue, the reverse of the usual RRGGBB.
    // So 65535, or 0x00FFFF, has red and green at 255 and is yellow, while 0xFF0000 is blue.
    QCOMPARE(ColourFromValue(255), QColor(255, 0, 0));
    QCOMPARE(ColourFromValue(65535), QColor(255, 255, 0));
    QCOMPARE(ColourFromValue(0xFF0000), QColor(0, 0, 255));
    for (const int size : {16, 22, 32}) {
        for (const QColor& background : {QColor(255, 255, 0), QColor(0, 0, 128)}) {
            const QImage image = TemperatureIconImage("41", background, size);
            QCOMPARE(image.size(), QSize(size, size));
            // Clear side columns keep neighbouring drives' numbers apart.
            for (int y = 0; y < size; ++y) {
                QCOMPARE(qAlpha(image.pixel(0, y)), 0);
                QCOMPARE(qAlpha(image.pixel(size - 1, y)), 0);
            }
            // The background starts right beside the clear column, in the top row too.
            QCOMPARE(QColor(image.pixel(1, 0)), background);
            // The digits are expected in white on a dark background and black on a light one.
            // Yellow has a grey value of 215 and takes black; the dark blue has 20 and takes
            // white.
            const QRgb ink = qGray(background.rgb()) < 128 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
            int inked = 0;
            for (int y = 0; y < size; ++y) {
                for (int x = 0; x < size; ++x) {
                    inked += qGray(image.pixel(x, y)) == qGray(ink) ? 1 : 0;
                }
            }
            QVERIFY2(inked > size * size / 20, qPrintable(QString("size %1").arg(size)));
        }
    }
}

QTEST_MAIN(DriveTrayIconsTest)
#include "drive_tray_icons_test.moc"
