// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Everything the monitor does to the user goes through these, so every watch runs in tests
// without a window and with scripted answers.

#include <string>

namespace tovalin {

// A desktop pop-up that closes itself; returns at once.
class DesktopMessages {
public:
    virtual ~DesktopMessages() = default;
    virtual void DesktopMessage(const std::string& message, const std::string& header) = 0;
};

// Modal questions and messages.
class UserDialogs {
public:
    virtual ~UserDialogs() = default;
    // A warning question with OK and Cancel (Cancel the default) under the title "Tovalin":
    // true for OK.
    virtual bool confirmShutdown(const std::string& question) = 0;
    // A message box with an OK button.
    virtual void showMessage(const std::string& text) = 0;
    // The general error handler: a failure the operation in progress stops at.
    virtual void reportError(const std::string& text) = 0;
};

// One alert mail, sent on its own thread; returns at once.
class MailAlerts {
public:
    virtual ~MailAlerts() = default;
    virtual void StartMail(const std::string& subject, const std::string& body) = 0;
    // Whether the mail settings are complete enough to try a mail now; an alarm whose mail
    // could not even be tried stays due until they are.
    virtual bool readyToSend() { return true; }
};

// The per-drive temperature icons: made for the watched rows, or refreshed from the list.
class TrayIcons {
public:
    virtual ~TrayIcons() = default;
    virtual void TaryReNew(bool create) = 0;
};

struct MonitorServices {
    DesktopMessages& desktop;
    UserDialogs& dialogs;
    MailAlerts& mail;
    TrayIcons& tray;
};

} // namespace tovalin
