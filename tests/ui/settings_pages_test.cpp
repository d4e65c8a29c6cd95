// SPDX-License-Identifier: GPL-3.0-or-later
// The monitor settings page and the preferences page on replayed drives with a real settings
// file and a real autostart entry.

#include "platform/recorded/recorded_nvme.h"
#include "ui/drive_info_page.h"
#include "ui/monitor_settings_page.h"
#include "ui/preferences_page.h"
#include "ui/row_colours.h"
#include "window_rig.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

using namespace tovalin;
using namespace tovalin::testing;

namespace {

// Drives the monitor settings page and the preferences page through a main window on replayed
// drives, then checks what reaches the settings store, the running engine and the autostart entry.
// The rig supplies two drives, and its helpers open the window, pick list rows and read stored
// values back. A test stores what a page should load, opens the page with startPage, acts on the
// widgets, presses the page's store button, and reads the results through driveText or number. The
// page helpers dereference the form, so the window must have been started first. The settings
// store keeps one key open at a time, shared by the helpers and the test bodies.
struct SettingsRig : WindowRig {
    std::vector<QString> warnings;

    // ST3500 has attributes 10 and 5, which together with the temperature row make three list
    // rows; WDC has none and shows the temperature row alone. The drives are set before the window
    // starts, so a test can still replace them or add settings in between.
    SettingsRig()
    {
        monitor.setDrive(0, {"ST3500", 41, {{10, true, 100, 100, 51, 0}, {5, true}}});
        monitor.setDrive(1, {"WDC", 35, {}});
    }
    // Values the page is expected to load must be stored before this call, because the click on
    // the item brings the page up. The warning handler goes in before that click and collects
    // texts in `warnings`, where tests can count them.
    TMainForm& startPage(TMainForm::Item item)
    {
        TMainForm& form = start();
        page().setWarning([this](const QString& text) { warnings.push_back(text); });
        click(item);
        return form;
    }
    MonitorSettingsPage& page() { return *form->settingsPage(); }
    PreferencesPage& preferences() { return *form->preferencesPage(); }
    // Returns false while the row is absent, so QTRY_VERIFY can repeat the call until the list has
    // filled. QTRY_VERIFY may evaluate it again after success, which does no harm: selecting the
    // same row twice leaves the same selection.
    bool chooseAttribute(const QString& name)
    {
        QListWidget& list = *page().attributes();
        const auto found = list.findItems(name, Qt::MatchExactly);
        if (found.isEmpty()) {
            return false;
        }
        list.setCurrentItem(found.first());
        return true;
    }
    std::string driveText(const std::string& model, const std::string& name)
    {
        SettingsStore& store = monitor.settings();
        store.OpenKey(layout::DriveKey(model), false);
        return store.ValueExists(name) ? store.ReadString(name) : "<none>";
    }
    // Reads from the general settings key, not a drive's key. With the default, -1 means that
    // nothing is stored, so a test expecting a real -1 has to pass another `missing`.
    std::int32_t number(std::string_view name, std::int32_t missing = -1)
    {
        // The key is opened on every call because page code or driveText may have left the shared
        // store on another one.
        SettingsStore& store = monitor.settings();
        store.OpenKey(layout::SettingsKey, false);
        return store.ValueExists(name) ? store.ReadInteger(name) : missing;
    }
};

} // namespace

class SettingsPagesTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs these private slots in turn; a slot ending in _data supplies the rows for the
    // slot of the same name without the suffix.
    void loadShowsTheDrivesTemperatureSettings();
    void limits_data();
    void limits();
    void limitBoxTakesDigitsOnly();
    void attributeActions();
    void temperatureRowStoresOnlyTheComboAndTheLimit();
    void eachDriveShowsAndStoresOnlyItsOwnTemperatureAction();
    void aLimitTypedWithAnotherRowSelectedIsStored();
    void nvmeCompositeTemperatureCarriesTheLimitAndTheAlarm();
    void theDrivesOwnVerdictIsShownAndHasItsOwnAction();
    void cleanMachinePreferences();
    void preferencesAreStoredAndTheIntervalActsAtOnce();
    void refusedIntervals_data();
    void refusedIntervals();
    void colours();
};

void SettingsPagesTest::loadShowsTheDrivesTemperatureSettings()
{
    SettingsRig rig;
    rig.monitor.writeDriveSetting("ST3500", "Temperature", 45);
    rig.monitor.writeDriveSetting("ST3500", "Temperature Celcius", "Send mail");
    rig.startPage(TMainForm::Setting);
    QCOMPARE(rig.page().currentTemperature()->text(), QString("41"));
    QCOMPARE(rig.page().temperatureLimit()->text(), QString("45"));
    // The stored action is "Send mail" while the combo item reads "Send Mail", so the page has to
    // map one to the other instead of searching for the stored text as it stands.
    QCOMPARE(rig.page().temperatureAction()->currentText(), QString("Send Mail"));
    // The list fills some time after the page opens, hence the retry. Three rows are the
    // temperature row, which comes first, and the drive's two attributes.
    QTRY_COMPARE(rig.page().attributes()->count(), 3);
    QCOMPARE(rig.page().attributes()->item(0)->text(), QString("Temperature Celcius"));

    rig.select(1); // a click in the list: with the prefix; a drive without a key gets one
    QCOMPARE(rig.page().currentTemperature()->text(), QString("Temperature: 35"));
    QCOMPARE(rig.page().temperatureLimit()->text(), QString());
    // Opening with false succeeds on an existing key alone, so this proves that selecting WDC
    // created its key.
    QVERIFY(rig.monitor.settings().OpenKey(layout::DriveKey("WDC"), false));
    QTRY_COMPARE(rig.page().attributes()->count(), 1);
}

// A drive that gives its own verdict shows it on the information page and gets a row for its
// action in the settings page's list, "Show message" until the user chooses another; a drive
// that gives none shows neither.
void SettingsPagesTest::theDrivesOwnVerdictIsShownAndHasItsOwnAction()
{
    SettingsRig rig;
    // Replaces the rig's ST3500 before the window starts, leaving drive 0 with a single attribute
    // and a verdict.
    rig.monitor.setDrive(0, {"FAILING", 41, {{5, true}}});
    rig.monitor.setVerdict(0, std::pair<std::uint8_t, std::uint8_t>(0xF4, 0x2C));
    TMainForm& form = rig.start();
    QLabel& verdict = *form.infoPage()->verdict();
    // isVisibleTo asks whether the label would show if the form were shown, so the result does not
    // depend on the window being on screen.
    QTRY_VERIFY(verdict.isVisibleTo(&form));
    QCOMPARE(verdict.text(), QString("Drive's own verdict: FAILING"));
    // The expected text colour is computed from the page's own background, so the check holds
    // under a light or a dark palette.
    QCOMPARE(verdict.palette().color(QPalette::WindowText),
             rowcolours::TextColour(false, form.infoPage()->palette().color(QPalette::Window)));
    rig.select(1);
    // Waiting for WDC's serial number makes sure the page has moved to the second drive; otherwise
    // the next check could still be looking at the first drive's label.
    QTRY_COMPARE(rig.infoLine(0), QString("SerialNumber: S-WDC"));
    QVERIFY(!verdict.isVisibleTo(&form));

    rig.select(0);
    rig.click(TMainForm::Setting);
    QListWidget& list = *rig.page().attributes();
    // Temperature, attribute 5 and the verdict make three rows, with the verdict last at index 2.
    QTRY_COMPARE(list.count(), 3);
    QListWidgetItem* row = list.item(2);
    QCOMPARE(row->text(), QString("Drive's own verdict"));
    // The row is scrolled into view first because the click is aimed at its rectangle in the
    // viewport, and a point outside it would miss the row.
    list.scrollToItem(row);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(row).center());
    QVERIFY(rig.page().actionButton(0)->isChecked()); // "Show message", nothing stored yet
    QCOMPARE(rig.driveText("FAILING", "Drive's own verdict"), std::string("<none>"));
    rig.page().actionButton(3)->click(); // "Send mail"
    rig.page().okButton()->click();
    QCOMPARE(rig.driveText("FAILING", "Drive's own verdict"), std::string("Send mail"));

    rig.select(1);
    QTRY_COMPARE(list.count(), 1);
    QVERIFY(list.findItems("Drive's own verdict", Qt::MatchExactly).isEmpty());
}

// The accepted range starts at 21, so 21 and 20 sit on either side of the edge. The other rows are
// texts that must not be taken as a number.
void SettingsPagesTest::limits_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("stored");
    QTest::newRow("21, the smallest") << "21" << true;
    QTest::newRow("20") << "20" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("a letter") << "4a" << false;
    // 2147483648 is 2^31, one more than the largest signed 32-bit value, 2147483647.
    QTest::newRow("beyond 32 bits") << "2147483648" << false;
    // These characters are the digits 4 and 5 in another script. A check for Unicode digits would
    // let them pass, so the row pins the limit to ASCII digits.
    QTest::newRow("Arabic-Indic digits") << QString::fromUtf8("\u0664\u0665") << false;
}

void SettingsPagesTest::limits()
{
    QFETCH(QString, typed);
    QFETCH(bool, stored);
    SettingsRig rig;
    rig.monitor.writeDriveSetting("ST3500", "Temperature", 50);
    rig.startPage(TMainForm::Setting);
    // The engine's limit is set to 50 by hand as well, so that a refused entry can be seen to
    // leave both the stored and the running value alone.
    rig.monitor.engine().context().drive(0).tempLimit = 50;
    QTRY_VERIFY(rig.chooseAttribute("Temperature Celcius"));
    // setText bypasses key handling, so texts such as "4a" reach the check made on OK; the filter
    // on typed keys has its own test.
    rig.page().temperatureLimit()->setText(typed);
    rig.page().temperatureAction()->setCurrentIndex(2);
    rig.page().okButton()->click();

    SettingsStore& store = rig.monitor.settings();
    // Reopened here because the page has used the same store since the drive's key was last
    // written.
    store.OpenKey(layout::DriveKey("ST3500"), false);
    // For "21" both values become 21; for a refused text both stay at 50, and toInt is not
    // evaluated.
    QCOMPARE(store.ReadInteger("Temperature"), stored ? typed.toInt() : 50);
    QCOMPARE(rig.monitor.engine().context().drive(0).tempLimit, stored ? typed.toInt() : 50);
    QCOMPARE(rig.warnings.size(), std::size_t(stored ? 0 : 1));
    if (!stored) {
        QCOMPARE(rig.warnings[0], QString("You should enter number on text"));
    }
    // The action is stored whatever the limit: as the alert action it stands for.
    QCOMPARE(rig.driveText("ST3500", "Temperature Celcius"), std::string("Never show message"));
}

void SettingsPagesTest::limitBoxTakesDigitsOnly()
{
    SettingsRig rig;
    rig.startPage(TMainForm::Setting);
    QLineEdit& box = *rig.page().temperatureLimit();
    box.setFocus();
    QTest::keyClicks(&box, "4a5");
    QCOMPARE(box.text(), QString("45"));
    // Backspace is swallowed, whereas Delete works: from the start of "45" it removes the 4 and
    // leaves "5".
    QTest::keyClick(&box, Qt::Key_Backspace);
    QCOMPARE(box.text(), QString("45"));
    QTest::keyClick(&box, Qt::Key_Home);
    QTest::keyClick(&box, Qt::Key_Delete);
    QCOMPARE(box.text(), QString("5"));
    // The event is built by hand to carry a full-width digit three as its text. It is a digit to
    // Unicode but not ASCII, and the box must ignore it.
    QKeyEvent fullWidthThree(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("\uFF13"));
    QApplication::sendEvent(&box, &fullWidthThree);
    QCOMPARE(box.text(), QString("5"));
}

void SettingsPagesTest::attributeActions()
{
    SettingsRig rig;
    rig.monitor.writeDriveSetting("ST3500", "Spin Retry Count", "Shutdown Computer");
    rig.startPage(TMainForm::Setting);
    MonitorSettingsPage& page = rig.page();
    // Checked before any row is selected, so that loading the stored shutdown action has a
    // leftover state to clear.
    page.actionButton(4)->setChecked(true); // "Never show message", from before

    QTRY_VERIFY(rig.chooseAttribute("Spin Retry Count"));
    // The buttons stand in the order show message, shut down, reboot, send mail, never show. The
    // stored "Shutdown Computer" must therefore check index 1 and nothing else.
    const bool shutdownOnly[] = {false, true, false, false, false};
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(page.actionButton(i)->isChecked(), shutdownOnly[i]);
        QVERIFY(page.actionButton(i)->isEnabled());
    }
    page.actionButton(2)->setChecked(true);
    page.okButton()->click();
    QCOMPARE(rig.driveText("ST3500", "Spin Retry Count"), std::string("Reboot Computer"));

    // An attribute without a stored action: the first four clear, the last keeps its state.
    // ("Reallocated Sector Count" got "Show message" from the defaults; remove it first.)
    {
        SettingsStore& store = rig.monitor.settings();
        store.OpenKey(layout::DriveKey("ST3500"), false);
        store.DeleteValue("Reallocated Sector Count");
    }
    // Checking the last button first makes its kept state observable; the selection below must
    // then leave all five as the comment above describes.
    page.actionButton(4)->setChecked(true);
    QVERIFY(rig.chooseAttribute("Reallocated Sector Count"));
    for (int i = 0; i < 4; ++i) {
        QVERIFY(!page.actionButton(i)->isChecked());
    }
    QVERIFY(page.actionButton(4)->isChecked());
}

void SettingsPagesTest::temperatureRowStoresOnlyTheComboAndTheLimit()
{
    SettingsRig rig;
    rig.monitor.writeDriveSetting("ST3500", "Spin Retry Count", "Send mail");
    rig.startPage(TMainForm::Setting);
    MonitorSettingsPage& page = rig.page();
    QTRY_VERIFY(rig.chooseAttribute("Spin Retry Count"));
    QVERIFY(page.actionButton(3)->isChecked()); // "Send mail"

    QVERIFY(rig.chooseAttribute("Temperature Celcius"));
    // The attribute buttons are disabled on the temperature row, so the "Send mail" left from the
    // previous row must not end up as the temperature action. The combo decides it.
    QVERIFY(!page.actionButton(3)->isEnabled());
    page.temperatureAction()->setCurrentIndex(0); // "ShowMessage"
    page.temperatureLimit()->setText("55");
    page.okButton()->click();
    QCOMPARE(rig.driveText("ST3500", "Temperature Celcius"), std::string("Show message"));

    // Back on the page later: the stored alert action selects its item again.
    page.temperatureAction()->setCurrentIndex(1);
    rig.click(TMainForm::Setting);
    QCOMPARE(page.temperatureAction()->currentText(), QString("ShowMessage"));
}

void SettingsPagesTest::eachDriveShowsAndStoresOnlyItsOwnTemperatureAction()
{
    SettingsRig rig;
    rig.monitor.writeDriveSetting("ST3500", "Temperature Celcius", "Send mail");
    rig.startPage(TMainForm::Setting);
    QCOMPARE(rig.page().temperatureAction()->currentText(), QString("Send Mail"));
    rig.select(1);
    // WDC has no stored action, so the combo has no selection instead of keeping the "Send Mail"
    // shown for ST3500.
    QCOMPARE(rig.page().temperatureAction()->currentIndex(), -1);
    QTRY_VERIFY(rig.chooseAttribute("Temperature Celcius"));
    QTest::keyClicks(rig.page().temperatureLimit(), "55");
    rig.page().okButton()->click();
    // A combo without a selection writes no action, even though OK was pressed on the temperature
    // row with a limit typed.
    QCOMPARE(rig.driveText("WDC", "Temperature Celcius"), std::string("<none>"));
    rig.select(0);
    QCOMPARE(rig.page().temperatureAction()->currentText(), QString("Send Mail"));
}

// With an attribute's row selected, OK stores the attribute's action and also a limit or
// temperature action the user changed; one left as loaded is not validated.
void SettingsPagesTest::aLimitTypedWithAnotherRowSelectedIsStored()
{
    SettingsRig rig;
    rig.startPage(TMainForm::Setting);
    QTRY_VERIFY(rig.chooseAttribute("Reallocated Sector Count"));
    rig.page().actionButton(3)->click(); // "Send mail"
    rig.page().okButton()->click();
    QVERIFY(rig.warnings.empty()); // the empty limit was not touched
    QCOMPARE(rig.driveText("ST3500", "Reallocated Sector Count"), std::string("Send mail"));

    // The limit is typed with key events, as a user would change it, while the attribute row stays
    // selected.
    QTest::keyClicks(rig.page().temperatureLimit(), "47");
    rig.page().temperatureAction()->setFocus();
    // The combo starts without a selection, so one press of Down lands on its first item.
    QTest::keyClick(rig.page().temperatureAction(), Qt::Key_Down); // "ShowMessage"
    rig.page().actionButton(0)->click();
    rig.page().okButton()->click();
    // Opens the drive's key on each call, since the page and driveText share the store and may
    // have moved it.
    const auto storedLimit = [&] {
        SettingsStore& store = rig.monitor.settings();
        store.OpenKey(layout::DriveKey("ST3500"), false);
        return store.ReadInteger("Temperature");
    };
    QCOMPARE(storedLimit(), 47);
    QCOMPARE(rig.monitor.engine().context().drive(0).tempLimit, 47);
    QCOMPARE(rig.driveText("ST3500", "Temperature Celcius"), std::string("Show message"));
    QCOMPARE(rig.driveText("ST3500", "Reallocated Sector Count"), std::string("Show message"));

    // The cursor is behind "47", so Left puts it between the digits and Delete removes the 7. The
    // remaining 4 is below the smallest limit of 21: OK warns, and 47 stays stored.
    QTest::keyClick(rig.page().temperatureLimit(), Qt::Key_Left);
    QTest::keyClick(rig.page().temperatureLimit(), Qt::Key_Delete); // "4" and nothing more
    rig.page().okButton()->click();
    QCOMPARE(rig.warnings.size(), std::size_t(1));
    QCOMPARE(rig.warnings.front(), QString("You should enter number on text"));
    QCOMPARE(storedLimit(), 47);
}

// An NVMe drive's temperature row is its composite temperature: the limit and the action go
// under the same names as an ATA drive's, and the poll alarms on them.
void SettingsPagesTest::nvmeCompositeTemperatureCarriesTheLimitAndTheAlarm()
{
    // Uses the plain window rig because the drives differ from those of SettingsRig and no warning
    // is expected.
    WindowRig rig;
    rig.monitor.setDrive(0, {"ATA DRIVE", 38, {}});
    // The temperature given here is 0, so the 50 checked after the poll has to come from the
    // recorded NVMe data.
    rig.monitor.setDrive(1, {"QEMU NVMe Ctrl", 0, {}});
    rig.monitor.drives->drive(1).nvme = RecordedNvme::load(std::filesystem::path(TOVALIN_FIXTURES) /
                                                           "nvme" / "QEMU_NVMe_Ctrl--TVN-0001");
    TMainForm& form = rig.start();
    rig.click(TMainForm::Setting);
    rig.select(1);
    MonitorSettingsPage& page = *form.settingsPage();
    QTRY_VERIFY(!page.attributes()->findItems("Composite Temperature", Qt::MatchExactly).isEmpty());
    page.attributes()->setCurrentItem(
        page.attributes()->findItems("Composite Temperature", Qt::MatchExactly).first());
    // The composite row behaves like the ATA temperature row: the attribute buttons are off, and
    // the combo and the limit box apply.
    QVERIFY(!page.actionButton(0)->isEnabled());
    QTest::keyClicks(page.temperatureLimit(), "45");
    page.temperatureAction()->setFocus();
    QTest::keyClick(page.temperatureAction(), Qt::Key_Down);
    page.okButton()->click();
    SettingsStore& store = rig.monitor.settings();
    QVERIFY(store.OpenKey(layout::DriveKey("QEMU NVMe Ctrl"), false));
    QCOMPARE(store.ReadInteger("Temperature"), 45);
    QCOMPARE(store.ReadString("Temperature Celcius"), std::string("Show message"));

    DriveListModel& rows = rig.monitor.engine().driveList();
    rows.setData(rows.index(1, 0), Qt::Checked, Qt::CheckStateRole);
    // The recorded 50 is above the limit of 45, so this poll must raise one popup for the NVMe
    // drive. The list comparison also rules out a popup for the ATA drive at 38.
    QVERIFY(rig.monitor.poll());
    QCOMPARE(rows.row(1).temp, std::string("50"));
    QCOMPARE(rig.monitor.user.popups,
             (std::vector<Popup>{{"Temperature notify", "QEMU NVMe Ctrl"}}));
}

// Nothing is written before the page opens, so these are the values shown for missing settings: an
// interval of 0, the text "None mail" for the address, and yellow for a drive without a stored
// colour.
void SettingsPagesTest::cleanMachinePreferences()
{
    SettingsRig rig;
    rig.startPage(TMainForm::Preference);
    PreferencesPage& page = rig.preferences();
    for (QCheckBox* box :
         {page.showMessageWhenStart(), page.log(), page.runAtLogin(), page.autoRun()}) {
        QVERIFY(!box->isChecked());
    }
    QCOMPARE(page.interval()->value(), 0);
    QCOMPARE(page.mailAddress()->text(), QString("None mail"));
    QCOMPARE(page.preview(), QColor(Qt::yellow));
    QCOMPARE(page.driveColours()->count(), 2);
}

void SettingsPagesTest::preferencesAreStoredAndTheIntervalActsAtOnce()
{
    SettingsRig rig;
    rig.monitor.writeSetting("ToMail", std::string("ops@example.org"));
    rig.startPage(TMainForm::Preference);
    PreferencesPage& page = rig.preferences();
    QCOMPARE(page.mailAddress()->text(), QString("ops@example.org"));
    // No interval is stored, so the check is off at start-up. The later timer checks rely on this
    // to show that storing an interval starts it.
    QVERIFY(!rig.monitor.engine().healthTimer().isActive());

    QVERIFY(page.letIdleDisksSpinDown()->isChecked()); // on when missing
    QCOMPARE(page.idleReadInterval()->value(), 30);

    page.runAtLogin()->setChecked(true);
    page.autoRun()->setChecked(true);
    page.interval()->setValue(5);
    page.letIdleDisksSpinDown()->setChecked(false);
    page.idleReadInterval()->setValue(45);
    QCOMPARE(page.repeatProblems()->currentText(), QString("at every check"));
    page.repeatProblems()->setCurrentIndex(2);
    QCOMPARE(page.scheduledSelfTests()->currentText(), QString("never")); // off when missing
    page.scheduledSelfTests()->setCurrentIndex(1);
    page.selfTestHour()->setValue(22);
    // The values set above take effect in this one call, both in the store and in the running
    // engine.
    page.btnOptionClick();
    QCOMPARE(rig.number("ScheduledSelfTests"), 1);
    QCOMPARE(rig.number("SelfTestHour"), 22);
    QCOMPARE(rig.number("RepeatUnchangedProblems"), 2);
    QCOMPARE(rig.monitor.engine().repeatProblems(), RepeatProblems::OnlyWhenChanged);
    // Run at login is represented by the autostart file itself, so its existence is checked
    // instead of a stored number.
    QVERIFY(std::filesystem::exists(rig.loginStart.file()));
    QCOMPARE(rig.number("AutoRun"), 1);
    // Minutes on the page become milliseconds in the store: 5 * 60 * 1000 = 300000.
    QCOMPARE(rig.number("RTimer"), 300000);
    QCOMPARE(rig.number("LetIdleDisksSpinDown"), 0);
    QCOMPARE(rig.number("IdleReadMinutes"), 45);
    QVERIFY(!rig.monitor.engine().letsIdleDisksSpinDown()); // at once
    QCOMPARE(rig.monitor.engine().idleReadInterval(), std::chrono::minutes(45));
    // A check that was off since start-up runs from now on, at the new interval.
    QVERIFY(rig.monitor.engine().healthTimer().isActive());
    QCOMPARE(rig.monitor.engine().healthTimer().interval(), 300000);

    // Leaving and returning loads the page again, so the checks below show that stored numbers map
    // back to the same boxes, minutes and combo items.
    rig.click(TMainForm::About);
    rig.click(TMainForm::Preference);
    QVERIFY(page.runAtLogin()->isChecked());
    QVERIFY(page.autoRun()->isChecked());
    QCOMPARE(page.interval()->value(), 5);
    QVERIFY(!page.letIdleDisksSpinDown()->isChecked());
    QCOMPARE(page.idleReadInterval()->value(), 45);
    QCOMPARE(page.repeatProblems()->currentText(), QString("only when it changes"));
    QCOMPARE(page.scheduledSelfTests()->currentText(), QString("short weekly, extended monthly"));
    QCOMPARE(page.selfTestHour()->value(), 22);

    page.runAtLogin()->setChecked(false);
    // An interval of 0 is a valid entry that switches the check off: 0 is stored and the running
    // timer stops.
    page.interval()->setValue(0);
    page.btnOptionClick();
    QVERIFY(!std::filesystem::exists(rig.loginStart.file()));
    QCOMPARE(rig.number("RTimer"), 0);
    QVERIFY(!rig.monitor.engine().healthTimer().isActive());
}

// Both values are just outside what the page accepts, one at each end. The upper one matters
// because minutes are multiplied by 60000: a signed 32-bit value has room for 35791 whole minutes.
void SettingsPagesTest::refusedIntervals_data()
{
    QTest::addColumn<int>("minutes");
    QTest::newRow("negative") << -1;
    QTest::newRow("milliseconds beyond 32 bits") << PreferencesPage::kMaxMinutes + 1;
}

void SettingsPagesTest::refusedIntervals()
{
    QFETCH(int, minutes);
    SettingsRig rig;
    // Ten minutes, so a kept interval can be told from the 0 of a clean machine.
    rig.monitor.writeSetting("RTimer", 600000);
    rig.startPage(TMainForm::Preference);
    PreferencesPage& page = rig.preferences();
    page.log()->setChecked(true);
    // QSpinBox clamps setValue to its range, so the box must let these values through for the page
    // to refuse them with an error.
    page.interval()->setValue(minutes);
    page.btnOptionClick();
    QCOMPARE(rig.errors.size(), std::size_t(1));
    QVERIFY(rig.errors[0].find("interval") != std::string::npos);
    QCOMPARE(rig.number("RTimer"), 600000);
    // The refusal leaves the running timer at the old interval too, not just the stored value.
    QCOMPARE(rig.monitor.engine().healthTimer().interval(), 600000);
    QCOMPARE(rig.number("Log"), 1); // the steps before the interval are kept
}

void SettingsPagesTest::colours()
{
    SettingsRig rig;
    // The low byte holds red: 255 is 0x0000FF, which the preview shows as QColor(255, 0, 0).
    rig.monitor.writeSetting("ST3500", 255); // red
    rig.startPage(TMainForm::Preference);
    PreferencesPage& page = rig.preferences();
    QCOMPARE(page.preview(), QColor(255, 0, 0));
    std::optional<QColor> answer = QColor(0, 0, 255);
    // The chooser stands in for a colour dialog and captures `answer` by reference, so changing
    // that variable later changes what the next click returns.
    page.setColourChooser([&](const QColor&) { return answer; });

    page.driveColours()->setCurrentIndex(1);
    // The selection handler is called directly after the index is set, and the preview then shows
    // the second drive's colour, yellow because none is stored.
    page.cbDriveColorSelect();
    QCOMPARE(page.preview(), QColor(Qt::yellow));
    page.btnColorClick(); // blue for drive 1, pending
    QCOMPARE(page.preview(), QColor(0, 0, 255));
    // -1 is the helper's value for a missing entry: a chosen colour stays in the page until the
    // options are stored.
    QCOMPARE(rig.number("WDC"), -1);

    rig.click(TMainForm::About);
    rig.click(TMainForm::Preference); // back: drive 0's stored colour
    QCOMPARE(page.preview(), QColor(255, 0, 0));
    answer = QColor(0, 0, 0); // black counts as no choice
    page.btnColorClick();
    // Choosing colours does not refresh the icons; the single refresh counted below comes from
    // storing the options.
    QCOMPARE(rig.colourRefreshes, 0);
    page.btnOptionClick();
    // The choice made before leaving the page is still pending and is stored now. Blue sits in the
    // third byte, so QColor(0, 0, 255) becomes 0xFF0000.
    QCOMPARE(rig.number("WDC"), 0xFF0000); // blue in the Windows colour value
    QCOMPARE(rig.number("ST3500"), 255);   // black never stored
    QCOMPARE(rig.colourRefreshes, 1);      // the tray icons take it at once

    SettingsRig empty;
    // Cleared before the window starts, so the page is built with an empty drive list and no drive
    // for a colour to belong to.
    empty.monitor.models.models.clear(); // no drive is listed
    empty.startPage(TMainForm::Preference);
    bool asked = false;
    // The chooser records that it was called; with no drive selected, the button must return
    // before asking for a colour.
    empty.preferences().setColourChooser([&](const QColor&) {
        asked = true;
        return std::optional<QColor>();
    });
    QCOMPARE(empty.preferences().driveColours()->count(), 0);
    empty.preferences().btnColorClick();
    QVERIFY(!asked);
}

// Supplies a main function with a QApplication, which the widgets need. The moc output is included
// below it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(SettingsPagesTest)
#include "settings_pages_test.moc"
