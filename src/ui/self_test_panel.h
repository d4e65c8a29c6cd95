// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The part of a drive's log window that runs its self-tests: a button for each test the drive
// says it runs, with the length it gives for it, a button to stop the test running, and what
// the test is doing now.

#include "drive/drive_logs.h"
#include "drive/self_test_command.h"

#include <QGroupBox>
#include <map>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tovalin {

class SelfTestPanel : public QGroupBox {
    Q_OBJECT

public:
    explicit SelfTestPanel(QWidget* parent = nullptr);

    // What the drive said when its logs were read: which tests it runs, and whether one runs now.
    void showDrive(const DriveLogs& logs);
    // The command is on its way (an administrator may be asked first).
    void showStarting(SelfTestKind kind);
    // The drive did not take it, or it could not be sent.
    void showRefused(SelfTestKind kind, const std::string& why);
    // The drive is asleep: it is not woken to ask how a test goes.
    void showAsleep();

    QPushButton& button(SelfTestKind kind) const { return *m_buttons.at(kind); }
    QLabel& status() const { return *m_status; }
    QProgressBar& progress() const { return *m_progress; }
    bool running() const { return m_running; }

signals:
    void testRequested(SelfTestKind kind);

private:
    void enableButtons(bool starting);

    std::map<SelfTestKind, QPushButton*> m_buttons;
    QLabel* m_status;
    QProgressBar* m_progress;
    SelfTestAbilities m_abilities;
    bool m_running = false;
};

} // namespace tovalin
