#pragma once

// Alert mail: StartMail starts one SendEmail thread per alert and returns at once. The thread
// reads the mail settings through its own store handle, sends with a client of its own, and
// reports "OK", "Tovalin Can not Connect SMTP server" or "Can not Send mail" without waiting for
// anyone to read them: an alert mail is never held by a dialog.

#include "monitor/monitor_services.h"
#include "password_scrambler.h"
#include "settings/settings_store.h"
#include "smtp_client.h"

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

// One alert mail, from the settings to the server: the body of a SendEmail thread.
void SendEmail(SettingsStores& settings, MailReports& reports, const SmtpOptions& options,
               const std::string& subject, const std::string& body);

class MailSender final : public MailAlerts {
public:
    MailSender(std::shared_ptr<SettingsStores> settings, std::shared_ptr<MailReports> reports,
               SmtpOptions options = {});
    // Waits a second at most for mails on their way; the rest finish on their own.
    ~MailSender() override;

    void StartMail(const std::string& subject, const std::string& body) override;

    bool waitIdle(std::chrono::milliseconds limit) const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    SmtpOptions m_options;
};

} // namespace tovalin
