// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// ts5, "About": the program's picture, name and version.

#include <QWidget>

class QLabel;

namespace tovalin {

class AboutPage : public QWidget {
    Q_OBJECT

public:
    explicit AboutPage(QWidget* parent = nullptr);
    QLabel* productName() const { return m_name; }

private:
    QLabel* m_name;
};

} // namespace tovalin
