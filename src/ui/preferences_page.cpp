// SPDX-License-Identifier: GPL-3.0-or-later
#include "preferences_page.h"

#include "monitor/drive_list_model.h"
#include "monitor/monitor_engine.h"
#include "notify/tray_temperature_icon.h"
#include "page_frame.h"
#include "row_colours.h"
#include "settings/settings_layout.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <climits>

namespace tovalin {

namespace {

// Shows the program-wide options as one form and moves them between its controls and the settings
// store. ReadOption fills the controls, the drive colour list and m_pendingColours, so it has to
// run before a colour can be picked. Picked colours wait in m_pendingColours, by list position,
// until btnOptionClick writes them with the other options and tells the rest of the program
// through signals. Starting at login is read and set through m_loginStart instead of the store.
// Exceptions while loading or saving end that step and are shown to the user, with what was done
// before them kept.
constexpr std::int32_t kMillisecondsPerMinute = 60000;

QLabel* BlueHint(const QString& text, QWidget* parent)
{
    auto* hint = new QLabel(text, parent);
    hint->setTextFormat(Qt::PlainText);
    QPalette blue = hint->palette();
    // Blue as designed; a light blue on a dark theme, where dark blue cannot be read.
    blue.setColor(QPalette::WindowText, rowcolours::IsDark(blue.color(QPalette::Window))
                                            ? QColor(140, 180, 255)
                                            : QColor(Qt::blue));
    hint->setPalette(blue);
    return hint;
}

// Only a stored 1 counts as on: 0, 2 or -1 all give false. A name that is not stored gives
// `current`, so the caller chooses the default. A value of the wrong type throws out of here to
// the caller's handler.
bool IsOne(SettingsStore& store, std::string_view name, bool current)
{
    return store.ValueExists(name) ? store.ReadInteger(name) == 1 : current;
}

// A colour as the Windows colour value the settings keep: red in the low byte, then green,
// then blue.
std::int32_t ColourValue(const QColor& colour)
{
    // Orange (255, 128, 0) gives 255 + 128 * 256 + 0 = 33023. The alpha is dropped, so the result
    // stays within 0 to 0xFFFFFF and is never negative.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(colour.red()) |
                                     static_cast<std::uint32_t>(colour.green()) << 8 |
                                     static_cast<std::uint32_t>(colour.blue()) << 16);
}

} // namespace

// Builds the controls with their defaults and reads nothing from the store. They are created
// roughly from top to bottom because Qt's default Tab order follows creation, so a control added
// in the middle of the grid should be created there too.
PreferencesPage::PreferencesPage(SettingsStores& settings, LoginStartEntry& loginStart,
                                 DriveListModel& rows, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_loginStart(loginStart), m_rows(rows)
{
    QGroupBox* group = AddPageGroup(this, "Preference");
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(Scaled(this, 16), Scaled(this, 16), 8, 8);
    grid->setVerticalSpacing(Scaled(this, 3));

    chkSWS = new QCheckBox("Show message when start", group);
    chkLog = new QCheckBox("Log", group);
    chkRWS = new QCheckBox("Run when windows start", group);
    chkAutoRun = new QCheckBox("Auto shutdown or reboot computer", group);
    grid->addWidget(chkSWS, 0, 0, 1, 2);
    grid->addWidget(chkLog, 1, 0, 1, 2);
    grid->addWidget(chkRWS, 2, 0, 1, 2);
    grid->addWidget(chkAutoRun, 3, 0, 1, 2);
    // Spans rows 3 and 4 in columns 2 and 3, so the check boxes of both rows have to stay within
    // columns 0 and 1.
    grid->addWidget(
        BlueHint("When check that program  will auto \nshutdown or reboot computer not notice",
                 group),
        3, 2, 2, 2, Qt::AlignTop);
    chkLetSleep = new QCheckBox("Don't wake sleeping drives", group);
    chkLetSleep->setToolTip(
        "Before a background read, ask an ATA drive whether it has spun down, and leave it "
        "asleep if so:\nits row keeps the last temperature and status. The health check reads "
        "a sleeping drive anyway\nafter passing over it " +
        QString::number(MonitorEngine::kMaxHealthSkips) +
        " times in a row. Your own clicks on a drive's pages always read it.\nNVMe drives are "
        "always read.");
    chkLetSleep->setChecked(true);
    grid->addWidget(chkLetSleep, 4, 0, 1, 2);

    chkLetIdle = new QCheckBox("Let idle disks spin down", group);
    chkLetIdle->setToolTip(
        "Leave a spinning disk alone while nobody else uses it, so that it can spin down:\n"
        "it is read again once it is used, or after the interval beside. Its row keeps the "
        "last temperature and status.\nSSDs and NVMe drives are always read. Your own clicks "
        "on a drive's pages always read it.");
    chkLetIdle->setChecked(true);
    grid->addWidget(chkLetIdle, 5, 0, 1, 2);
    auto* idle = new QHBoxLayout;
    idle->addWidget(new QLabel("Read idle disks every", group));
    seIdle = new QSpinBox(group);
    // The spin box also guards the load: setValue clamps to this range, so a stored 0 shows as 1.
    seIdle->setRange(1, MonitorEngine::kMaxIdleReadMinutes);
    seIdle->setValue(static_cast<int>(kDefaultIdleReadInterval.count()));
    seIdle->setAccessibleName("Read idle disks every");
    idle->addWidget(seIdle);
    idle->addWidget(new QLabel("min", group));
    idle->addStretch(1);
    grid->addLayout(idle, 5, 2, 1, 2);

    auto* repeat = new QHBoxLayout;
    auto* repeatLabel = new QLabel("Repeat an unchanged problem:", group);
    cbRepeat = new QComboBox(group);
    // In the order of RepeatProblems, which the stored value counts.
    cbRepeat->addItems({"at every check", "once a day", "only when it changes"});
    cbRepeat->setToolTip("How often the health check shows a pop-up or sends a mail again for "
                         "a problem that has not changed:\nthe same drive with the same "
                         "attribute in the same state and the same raw value.");
    repeatLabel->setBuddy(cbRepeat);
    repeat->addWidget(repeatLabel);
    repeat->addWidget(cbRepeat);
    repeat->addStretch(1);
    grid->addLayout(repeat, 6, 0, 1, 4);

    auto* tests = new QHBoxLayout;
    auto* testsLabel = new QLabel("Scheduled self-tests:", group);
    cbSelfTests = new QComboBox(group);
    // In the order of TestSchedule, which the stored value counts.
    cbSelfTests->addItems({"never", "short weekly, extended monthly"});
    cbSelfTests->setToolTip(
        "Each watched drive runs its own short self-test once a week and its extended one once "
        "a month,\nstarted at the hour beside. A drive that is idle or asleep then is not woken "
        "for it:\nthe test waits for the drive's next use, at most a day, and is left out "
        "otherwise.\nA failed test or new errors in the drive's log run the action of the "
        "drive's own verdict.\nWithout administrator rights each start asks for an "
        "administrator's password.");
    testsLabel->setBuddy(cbSelfTests);
    seTestHour = new QSpinBox(group);
    // The hours of a day; a stored 24 would be clamped to 23 by setValue.
    seTestHour->setRange(0, 23);
    seTestHour->setValue(3);
    seTestHour->setSuffix(":00");
    seTestHour->setAccessibleName("Scheduled self-tests start at");
    tests->addWidget(testsLabel);
    tests->addWidget(cbSelfTests);
    tests->addWidget(new QLabel("at", group));
    tests->addWidget(seTestHour);
    tests->addStretch(1);
    grid->addLayout(tests, 7, 0, 1, 4);

    auto* timer = new QHBoxLayout;
    auto* timerLabel = new QLabel("Pool timer", group);
    timer->addWidget(timerLabel);
    seTime = new QSpinBox(group);
    seTime->setRange(INT_MIN, INT_MAX); // any whole number; OK refuses what is no interval
    seTime->setValue(0);
    timerLabel->setBuddy(seTime); // its name for a screen reader, instead of the page's caption
    timer->addWidget(seTime);
    timer->addWidget(new QLabel("min", group));
    timer->addStretch(1);
    grid->addLayout(timer, 8, 0, 1, 2);
    grid->addWidget(BlueHint("Set zero to disable monitor", group), 8, 2, 1, 2);

    cbDriveColor = new QComboBox(group);
    // The captions arrive only with ReadOption, so the width has to follow the contents whenever
    // they change.
    cbDriveColor->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // `activated` comes only from the user's choice, not from setCurrentIndex or a refill, so
    // ReadOption has to set the preview itself.
    connect(cbDriveColor, &QComboBox::activated, this, [this] { cbDriveColorSelect(); });
    // A colour swatch in the form of a line edit: read-only and out of the Tab chain. Its
    // background is the only place the previewed colour is kept.
    edt2 = new QLineEdit("Temperature", group);
    edt2->setReadOnly(true);
    edt2->setFrame(false);
    edt2->setFocusPolicy(Qt::NoFocus);
    edt2->setAutoFillBackground(true);
    edt2->setMaximumWidth(edt2->fontMetrics().horizontalAdvance("Temperature") + 16);
    setPreview(ColourFromValue(layout::DefaultTrayColour));
    BitBtnColor = new QPushButton("Color", group);
    connect(BitBtnColor, &QPushButton::clicked, this, [this] { btnColorClick(); });
    grid->addWidget(cbDriveColor, 9, 0);
    grid->addWidget(edt2, 9, 1);
    grid->addWidget(BitBtnColor, 9, 2);

    lblMailAddress = new QLabel("Mail address", group);
    lblMailAddress->setTextFormat(Qt::PlainText);
    BitBtnMail = new QPushButton("E-Mail setting", group);
    connect(BitBtnMail, &QPushButton::clicked, this, &PreferencesPage::mailSettingsRequested);
    grid->addWidget(lblMailAddress, 10, 0, 1, 2);
    grid->addWidget(BitBtnMail, 10, 2);

    BitBtnLogView = new QPushButton("View", group);
    connect(BitBtnLogView, &QPushButton::clicked, this, &PreferencesPage::logViewRequested);
    BitBtnOption = new QPushButton("OK", group);
    BitBtnOption->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    connect(BitBtnOption, &QPushButton::clicked, this, [this] { btnOptionClick(); });
    grid->addWidget(BitBtnLogView, 11, 2);
    grid->addWidget(BitBtnOption, 11, 3, Qt::AlignLeft);
    // The empty row 12 takes the spare height, which keeps the rows above together at the top.
    grid->setRowStretch(12, 1);
    grid->setColumnStretch(3, 1);
}

// Reports a message through m_show when one is set, otherwise in a message box. Despite its name
// it does not make the page visible as QWidget::show does. In the box the text's bytes are read as
// Latin-1.
void PreferencesPage::show(const std::string& text)
{
    if (m_show) {
        m_show(text);
    } else {
        QMessageBox::warning(this, "Tovalin", QString::fromLatin1(text));
    }
}

// Reads the colour back from the swatch's Base role, the one setPreview writes; the two have to
// use the same role.
QColor PreferencesPage::preview() const
{
    return edt2->palette().color(QPalette::Base);
}

void PreferencesPage::setPreview(const QColor& colour)
{
    QPalette palette = edt2->palette();
    palette.setColor(QPalette::Base, colour);
    // Keeps the word readable on the colour: dark blue (0, 0, 128) has lightness 64 and gets white
    // text, while cream (255, 251, 230), at about 242, gets black.
    palette.setColor(QPalette::Text, colour.lightness() < 128 ? Qt::white : Qt::black);
    edt2->setPalette(palette);
}

// The drive's model text is itself the value name in the settings key, so two drives of the same
// model share one colour. Without a stored value the default tray colour is returned. The caller
// has to have opened the key and to catch a value of the wrong type.
QColor PreferencesPage::storedColour(SettingsStore& store, const std::string& caption)
{
    return ColourFromValue(store.ValueExists(caption) ? store.ReadInteger(caption)
                                                      : layout::DefaultTrayColour);
}

// Loads in a fixed order and stops at the first value that throws: controls before it show stored
// values, those after it keep what they had.
void PreferencesPage::ReadOption()
{
    // Done before anything can fail, so there is an entry for each row. Resizing keeps colours
    // already picked; rows that are new start at 0, which means none picked.
    m_pendingColours.resize(static_cast<std::size_t>(m_rows.size()), 0);
    try {
        const auto store = m_settings.open();
        if (!store->OpenKey(layout::SettingsKey, true)) {
            return;
        }
        chkSWS->setChecked(IsOne(*store, layout::MessageWhenStart, chkSWS->isChecked()));
        chkLog->setChecked(IsOne(*store, layout::Log, chkLog->isChecked()));
        // Asks the login entry itself, so the box shows what is really set up there.
        chkRWS->setChecked(ReadWWS(m_loginStart));
        chkAutoRun->setChecked(IsOne(*store, layout::AutoRun, chkAutoRun->isChecked()));
        // This option and the next are on when nothing is stored, whatever the box shows now; the
        // boxes above keep their present state instead.
        chkLetSleep->setChecked(IsOne(*store, layout::DontWakeSleepingDrives, true));
        chkLetIdle->setChecked(IsOne(*store, layout::LetIdleDisksSpinDown, true));
        if (store->ValueExists(layout::IdleReadMinutes)) {
            seIdle->setValue(store->ReadInteger(layout::IdleReadMinutes));
        }
        const std::int32_t repeat = store->ValueExists(layout::RepeatUnchangedProblems)
                                        ? store->ReadInteger(layout::RepeatUnchangedProblems)
                                        : 0;
        // A stored 3 with three items, or a negative value, falls back to 0, \"at every check\".
        // Passed on unchecked, it would leave the box with nothing selected, and OK would then
        // store -1.
        cbRepeat->setCurrentIndex(repeat >= 0 && repeat < cbRepeat->count() ? repeat : 0);
        const std::int32_t schedule = store->ValueExists(layout::ScheduledSelfTests)
                                          ? store->ReadInteger(layout::ScheduledSelfTests)
                                          : 0;
        // Anything but 1 means \"never\", so an unknown value does not start tests.
        cbSelfTests->setCurrentIndex(schedule == 1 ? 1 : 0);
        if (store->ValueExists(layout::SelfTestHour)) {
            seTestHour->setValue(store->ReadInteger(layout::SelfTestHour));
        }
        // Emptied first so that a repeated load adds no duplicates. Item i then stands for row i
        // and for m_pendingColours[i].
        cbDriveColor->clear();
        for (int row = 0; row < m_rows.size(); ++row) {
            cbDriveColor->addItem(QString::fromLatin1(m_rows.row(row).caption));
        }
        if (m_rows.size() > 0) {
            cbDriveColor->setCurrentIndex(0);
            setPreview(storedColour(*store, m_rows.row(0).caption));
        }
        lblMailAddress->setText(store->ValueExists(layout::ToMail)
                                    ? QString::fromLatin1(store->ReadString(layout::ToMail))
                                    : QString("None mail"));
        if (store->ValueExists(layout::RTimer)) {
            const std::int32_t interval = store->ReadInteger(layout::RTimer);
            if (interval != 0) {
                // The store holds milliseconds and the division drops part minutes: 300000 shows
                // as 5, 90000 as 1.
                seTime->setValue(interval / kMillisecondsPerMinute);
            }
        }
    } catch (const std::exception& e) {
        show(e.what()); // a value of the wrong type: the load stops there
    }
}

// Shows the stored colour of the chosen drive, then lets a picked one override it, so the swatch
// shows the user's latest choice. A failed read returns before that override.
void PreferencesPage::cbDriveColorSelect()
{
    // -1 while the list is empty.
    const int position = cbDriveColor->currentIndex();
    if (position < 0 || position >= m_rows.size()) {
        return;
    }
    try {
        const auto store = m_settings.open();
        if (store->OpenKey(layout::SettingsKey, true)) {
            setPreview(storedColour(*store, m_rows.row(position).caption));
        }
    } catch (const std::exception& e) {
        show(e.what());
        return;
    }
    const std::int32_t pending = m_pendingColours.at(static_cast<std::size_t>(position));
    if (pending != 0) {
        setPreview(ColourFromValue(pending));
    }
}

// Picks a colour for the selected drive and only remembers it; btnOptionClick does the storing.
// Until ReadOption has filled the list there is no valid position and the click does nothing.
void PreferencesPage::btnColorClick()
{
    const int position = cbDriveColor->currentIndex();
    if (position < 0 || position >= static_cast<int>(m_pendingColours.size())) {
        return;
    }
    // m_chooseColour, when set, stands in for the dialog. A cancelled dialog returns an invalid
    // QColor, which becomes an empty optional and leaves the preview and the pending colour alone.
    const std::optional<QColor> chosen =
        m_chooseColour ? m_chooseColour(preview()) : [this]() -> std::optional<QColor> {
        const QColor colour = QColorDialog::getColor(preview(), this);
        return colour.isValid() ? std::optional<QColor>(colour) : std::nullopt;
    }();
    if (!chosen) {
        return;
    }
    setPreview(*chosen);
    // Black, colour value 0, means "no colour chosen" and is never stored.
    m_pendingColours[static_cast<std::size_t>(position)] = ColourValue(*chosen);
}

// Writes the options one by one, not as a unit: if a write throws, the earlier ones stay stored
// and the later ones are not tried.
void PreferencesPage::btnOptionClick()
{
    try {
        const auto store = m_settings.open();
        if (!store->OpenKey(layout::SettingsKey, true)) {
            return;
        }
        store->WriteInteger(layout::MessageWhenStart, chkSWS->isChecked() ? 1 : 0);
        RunWWS(m_loginStart, chkRWS->isChecked() ? 1 : 0);
        store->WriteInteger(layout::Log, chkLog->isChecked() ? 1 : 0);
        store->WriteInteger(layout::AutoRun, chkAutoRun->isChecked() ? 1 : 0);
        store->WriteInteger(layout::DontWakeSleepingDrives, chkLetSleep->isChecked() ? 1 : 0);
        // Sent after its write, here and below, so that a write that throws announces nothing.
        emit sleepingDrivesSaved(chkLetSleep->isChecked());
        store->WriteInteger(layout::LetIdleDisksSpinDown, chkLetIdle->isChecked() ? 1 : 0);
        store->WriteInteger(layout::IdleReadMinutes, seIdle->value());
        emit idleDisksSaved(chkLetIdle->isChecked(), std::chrono::minutes(seIdle->value()));
        store->WriteInteger(layout::RepeatUnchangedProblems, cbRepeat->currentIndex());
        emit repeatProblemsSaved(static_cast<RepeatProblems>(cbRepeat->currentIndex()));
        store->WriteInteger(layout::ScheduledSelfTests, cbSelfTests->currentIndex());
        store->WriteInteger(layout::SelfTestHour, seTestHour->value());
        bool colourStored = false;
        for (std::size_t position = 0; position < m_pendingColours.size(); ++position) {
            // The list can be shorter than m_pendingColours when a load stopped before filling it,
            // hence the second test.
            if (m_pendingColours[position] != 0 &&
                static_cast<int>(position) < cbDriveColor->count()) {
                // toLatin1 reverses the fromLatin1 that filled the list, so the value name has the
                // same bytes that storedColour looks up.
                store->WriteInteger(
                    cbDriveColor->itemText(static_cast<int>(position)).toLatin1().toStdString(),
                    m_pendingColours[position]);
                colourStored = true;
            }
        }
        // One signal after the loop, however many colours were written.
        if (colourStored) {
            emit coloursSaved();
        }
        const int minutes = seTime->value();
        // Checked last, so a refused interval leaves the other options saved. It has to precede
        // the multiplication: 35792 * 60000 = 2147520000 no longer fits in 32 bits. Zero passes,
        // as the hint beside the box promises.
        if (minutes < 0 || minutes > kMaxMinutes) {
            show("The interval must be a whole number of minutes from 0 to " +
                 std::to_string(kMaxMinutes) + "; it was not saved");
            return;
        }
        store->WriteInteger(layout::RTimer, minutes * kMillisecondsPerMinute);
        // Listeners get the value read back from the store, in milliseconds: 5 minutes arrive as
        // 300000.
        emit intervalSaved(store->ReadInteger(layout::RTimer));
    } catch (const std::exception& e) {
        show(e.what());
    }
}

} // namespace tovalin
