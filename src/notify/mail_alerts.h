// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Alert mail: StartMail starts one SendEmail thread per alert and returns at once. The thread
// reads the mail settings through its own store handle, sends with a client of its own, and
// reports "OK", "Tovalin Can not Connect SMTP server" or "Can not Send mail" without waiting for
// anyone to read them: an alert mail is never held by a dialog. An alert that cannot go out
// for settings that are missing says so too, once until a mail with complete settings is tried,
// and one whose settings cannot be read says why.

#include "monitor/monitor_services.h"
#include "password_scrambler.h"
#include "settings/settings_store.h"
#include "smtp_client.h"

#include <atomic>
#include <chrono>
#include <memory>

namespace tovalin {

// Where the mail thread's messages go; called on the mail thread, so it must hand them on.
class MailReports {
public:
    virtual ~MailReports() = default;
    virtual void mailMessage(const std::string& text) = 0;
};

// The fixed key of the password scrambler: the value "PasswordKey" of the settings, or the
// built-in numbers when there is none. A value that is not three numbers is an error.
ScrambleKey ReadScrambleKey(SettingsStore& store);

// Incomplete mail settings are reported once per spell: the next report comes only after a
// mail with complete settings was tried. Alerts repeat every poll while their cause holds, and
// one message per alert would bury the user. Shared by the mail threads of one sender.
class IncompleteSettingsNotice {
public:
    // True for the first incomplete mail since the last complete one: that one reports.
    bool firstOfItsSpell() { return !m_reported.exchange(true); }
    void settingsComplete() { m_reported = false; }

private:
    std::atomic<bool> m_reported{false};
};

inline constexpr const char* kIncompleteSettingsText =
    "Alert mail not sent: the mail settings are incomplete";
// Followed by why the settings could not be read.
inline constexpr const char* kMailNotSentText = "Alert mail not sent: ";

// How long an alert mail waits for another program to let go of the settings: long enough for
// a program that writes them at length, short enough that the alert is still news.
inline constexpr std::chrono::milliseconds kSettingsLockWait = std::chrono::minutes(1);

// One alert mail, from the settings to the server: the body of a SendEmail thread. Settings
// that another program holds locked are read once it lets go, within `settingsWait`; when they
// cannot be read, the mail is not sent and the report says why.
void SendEmail(SettingsStores& settings, MailReports& reports, const SmtpOptions& options,
               const std::string& subject, const std::string& body,
               IncompleteSettingsNotice& incomplete,
               std::chrono::milliseconds settingsWait = kSettingsLockWait);

class MailSender final : public MailAlerts {
public:
    MailSender(std::shared_ptr<SettingsStores> settings, std::shared_ptr<MailReports> reports,
               SmtpOptions options = {});
    // Waits a second at most for mails on their way; the rest finish on their own.
    ~MailSender() override;

    void StartMail(const std::string& subject, const std::string& body) override;
    // False while the server or an address is missing from readable settings.
    bool readyToSend() override;

    bool waitIdle(std::chrono::milliseconds limit) const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    SmtpOptions m_options;
};

} // namespace tovalin
