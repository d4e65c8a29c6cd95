// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A drive's own logs in a window of their own: the self-tests it ran, newest first, and the
// errors it logged, as read when the user asked for them; and, where the window may start
// them, its self-tests.

#include "drive/drive_logs.h"

#include <QDialog>
#include <string>

class QLabel;
class QTreeWidget;

namespace tovalin {

class SelfTestPanel;

class DriveLogsDialog : public QDialog {
    Q_OBJECT

public:
    DriveLogsDialog(const std::string& model, const DriveLogs& logs, QWidget* parent = nullptr);

    QTreeWidget& selfTests() const { return *m_selfTests; }
    QTreeWidget& errors() const { return *m_errors; }
    QLabel& selfTestSummary() const { return *m_selfTestSummary; }
    QLabel& errorSummary() const { return *m_errorSummary; }
    SelfTestPanel& selfTestPanel() const { return *m_panel; }

    // The logs read anew (while a test runs, or after one was started).
    void showLogs(const DriveLogs& logs);
    // Whether the self-test buttons show: only where the window can start a test.
    void allowSelfTests(bool allowed);

private:
    void showSelfTests(const DriveLogs& logs);
    void showNvmeSelfTests(const DriveLogs& logs);
    void addSelfTestRows(const std::vector<SelfTestEntry>& entries);
    void showAtaErrors(const DriveLogs& logs);
    void showNvmeErrors(const DriveLogs& logs);

    QTreeWidget* m_selfTests;
    QTreeWidget* m_errors;
    QLabel* m_selfTestSummary;
    QLabel* m_errorSummary;
    SelfTestPanel* m_panel;
    bool m_selfTestsAllowed = false;
    bool m_logsRead = false;
};

} // namespace tovalin
