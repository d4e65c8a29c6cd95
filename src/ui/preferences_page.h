// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// ts4, "Preference": the program-wide options. The start-up pop-up and log, starting at
// log-in, unattended shutdown and restart, leaving sleeping drives asleep, the health check's
// interval, each drive's tray
// colour, the mail address, and the ways to the mail settings and the event log. Loaded from
// the settings each time it is shown; stored only by OK.

#include "monitor/problem_memory.h"
#include "settings/run_at_login.h"
#include "settings/settings_store.h"

#include <QColor>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace tovalin {

class DriveListModel;

class PreferencesPage : public QWidget {
    Q_OBJECT

public:
    // The largest interval whose milliseconds fit a signed 32-bit value.
    static constexpr int kMaxMinutes = 35791;

    PreferencesPage(SettingsStores& settings, LoginStartEntry& loginStart, DriveListModel& rows,
                    QWidget* parent = nullptr);

    void ReadOption();
    void cbDriveColorSelect();
    void btnColorClick();
    void btnOptionClick();

    // The colour chooser; the system's colour dialog unless a test answers it. Nothing when
    // the user cancels.
    using ColourChooser = std::function<std::optional<QColor>(const QColor& current)>;
    void setColourChooser(ColourChooser choose) { m_chooseColour = std::move(choose); }
    // Where refusals and store errors go.
    void setMessages(std::function<void(const std::string&)> show) { m_show = std::move(show); }

    QCheckBox* showMessageWhenStart() const { return chkSWS; }
    QCheckBox* log() const { return chkLog; }
    QCheckBox* runAtLogin() const { return chkRWS; }
    QCheckBox* autoRun() const { return chkAutoRun; }
    QCheckBox* dontWakeSleepingDrives() const { return chkLetSleep; }
    QCheckBox* letIdleDisksSpinDown() const { return chkLetIdle; }
    QSpinBox* idleReadInterval() const { return seIdle; }
    // "Repeat an unchanged problem": its items in the order of RepeatProblems.
    QComboBox* repeatProblems() const { return cbRepeat; }
    // "Scheduled self-tests" and the hour they start at.
    QComboBox* scheduledSelfTests() const { return cbSelfTests; }
    QSpinBox* selfTestHour() const { return seTestHour; }
    QSpinBox* interval() const { return seTime; }
    QComboBox* driveColours() const { return cbDriveColor; }
    QColor preview() const;
    QLabel* mailAddress() const { return lblMailAddress; }
    QPushButton* mailButton() const { return BitBtnMail; }
    QPushButton* logButton() const { return BitBtnLogView; }

signals:
    // OK stored this health-check interval.
    void intervalSaved(std::int32_t milliseconds);
    // OK stored "Don't wake sleeping drives".
    void sleepingDrivesSaved(bool dontWake);
    // OK stored "Let idle disks spin down" and the idle read interval.
    void idleDisksSaved(bool letSpinDown, std::chrono::minutes interval);
    // OK stored "Repeat an unchanged problem".
    void repeatProblemsSaved(RepeatProblems repeat);
    // OK stored a tray colour chosen for a drive.
    void coloursSaved();
    void mailSettingsRequested(); // "E-Mail setting"
    void logViewRequested();      // "View"

private:
    void setPreview(const QColor& colour);
    QColor storedColour(SettingsStore& store, const std::string& caption);
    void show(const std::string& text);

    SettingsStores& m_settings;
    LoginStartEntry& m_loginStart;
    DriveListModel& m_rows;
    // Per row of the drive list: the colour chosen in this run and not yet stored, as a
    // Windows colour value; 0 for none.
    std::vector<std::int32_t> m_pendingColours;
    ColourChooser m_chooseColour;
    std::function<void(const std::string&)> m_show;

    QCheckBox* chkSWS;
    QCheckBox* chkLog;
    QCheckBox* chkRWS;
    QCheckBox* chkAutoRun;
    QCheckBox* chkLetSleep;
    QCheckBox* chkLetIdle;
    QSpinBox* seIdle; // minutes between two reads of an idle disk
    QComboBox* cbRepeat;
    QComboBox* cbSelfTests; // "Scheduled self-tests", in the order of TestSchedule
    QSpinBox* seTestHour;
    QSpinBox* seTime;
    QComboBox* cbDriveColor;
    QLineEdit* edt2;
    QLabel* lblMailAddress;
    QPushButton* BitBtnColor;
    QPushButton* BitBtnMail;
    QPushButton* BitBtnLogView;
    QPushButton* BitBtnOption;
};

} // namespace tovalin
