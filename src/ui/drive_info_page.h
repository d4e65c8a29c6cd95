// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// ts1, "DriveInfomation": eight lines about the selected drive.

#include "drive/smart_result.h"

#include <QWidget>
#include <array>

class QLabel;
class QPushButton;

namespace tovalin {

class DriveInfoPage : public QWidget {
    Q_OBJECT

public:
    static constexpr int kLines = 8;

    explicit DriveInfoPage(QWidget* parent = nullptr);

    // The page for a read of the drive and its capacity in whole gibibytes. A failed read
    // also shows why it failed, below the lines; a drive with bad sectors says how many, and a
    // drive that gave its own verdict says it.
    void showDrive(const TSmartResult& result, const std::string& capacity,
                   const std::string& failure = {}, const std::string& mediaProblems = {});
    // Back to the captions alone, as before any drive was read.
    void showCaptions();
    QStringList lines() const;
    QLabel* line(int index) const { return m_lines.at(static_cast<std::size_t>(index)); }
    QLabel* failure() const { return m_failure; }
    QLabel* mediaProblems() const { return m_media; }
    QLabel* verdict() const { return m_verdict; }
    QPushButton* logsButton() const { return m_logs; }

signals:
    // The user asked for the shown drive's self-test and error logs.
    void logsRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    // The failure and a failing verdict in red and the bad sectors in orange, each a shade
    // readable on the page's background, light or dark.
    void colourWarnings();

    std::array<QLabel*, kLines> m_lines{};
    QLabel* m_verdict;
    QLabel* m_failure;
    QLabel* m_media;
    QPushButton* m_logs;
};

} // namespace tovalin
