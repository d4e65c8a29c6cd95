// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QLabel;

namespace tovalin {

// One desktop pop-up: header, message, the program's 33 x 33 picture and a close button, and
// nothing else to click. It cannot be moved and frees itself when it closes. Its texts are
// plain text, and it is as large as they need to show whole.
class DesktopAlert : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMinimumWidth = 320;
    static constexpr int kGap = 8; // between pop-ups, and between a pop-up and the screen's edge

    DesktopAlert(const QString& header, const QString& message, int displayTimeMs);

    QString header() const;
    QString message() const;

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void fitToTexts();

    QLabel* m_header;
    QLabel* m_message;
};

} // namespace tovalin
