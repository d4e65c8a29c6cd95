// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The monitor's questions and messages as message boxes under the title "Tovalin". The
// shutdown question waits for its answer; messages and errors are shown without holding up
// the caller, so a poll or a mail report never waits for the user to click OK.

#include "monitor/monitor_services.h"

#include <QObject>
#include <QPointer>

class QWidget;

namespace tovalin {

class MessageBoxDialogs final : public QObject, public UserDialogs {
    Q_OBJECT

public:
    explicit MessageBoxDialogs(QWidget* parentWindow = nullptr);
    void setParentWindow(QWidget* window) { m_parent = window; }

    bool confirmShutdown(const std::string& question) override;
    void showMessage(const std::string& text) override;
    void reportError(const std::string& text) override;

private:
    QPointer<QWidget> m_parent;
};

} // namespace tovalin
