// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A drive's own logs in a window of their own: the self-tests it ran, newest first, and the
// errors it logged, as read when the user asked for them.

#include "drive/drive_logs.h"

#include <QDialog>
#include <string>

class QLabel;
class QTreeWidget;

namespace tovalin {

class DriveLogsDialog : public QDialog {
    Q_OBJECT

public:
    DriveLogsDialog(const std::string& model, const DriveLogs& logs, QWidget* parent = nullptr);

    QTreeWidget& selfTests() const { return *m_selfTests; }
    QTreeWidget& errors() const { return *m_errors; }
    QLabel& selfTestSummary() const { return *m_selfTestSummary; }
    QLabel& errorSummary() const { return *m_errorSummary; }

private:
    void showSelfTests(const DriveLogs& logs);
    void showAtaErrors(const DriveLogs& logs);
    void showNvmeErrors(const DriveLogs& logs);

    QTreeWidget* m_selfTests;
    QTreeWidget* m_errors;
    QLabel* m_selfTestSummary;
    QLabel* m_errorSummary;
};

} // namespace tovalin
