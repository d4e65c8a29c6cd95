#include "mail_alerts.h"

#include "drive/latin1.h"
#include "monitor/worker_count.h"
#include "settings/settings_layout.h"

#include <thread>

namespace tovalin {

ScrambleKey ReadScrambleKey(SettingsStore& store)
{
    if (!store.ValueExists(layout::PasswordKey)) {
        return kDefaultScrambleKey;
    }
    const auto key = ParseScrambleKey(store.ReadString(layout::PasswordKey));
    if (!key) {
        throw SettingsError("Invalid data for the value \"" + std::string(layout::PasswordKey) +
                            "\": three numbers from 0 to 65535 are expected");
    }
    return *key;
}

void SendEmail(SettingsStores& settings, MailReports& reports, const SmtpOptions& options,
               const std::string& subject, const std::string& body,
               IncompleteSettingsNotice& incomplete)
{
    const auto store = settings.open();
    if (!store->OpenKey(layout::SettingsKey, true)) {
        return;
    }
    // Named as the SMTP settings dialog labels them, where the user fills them in.
    const std::pair<std::string_view, const char*> needed[] = {
        {layout::SMTPServer, "SMTP Server"}, {layout::FromMail, "From"}, {layout::ToMail, "To"}};
    std::string missing;
    for (const auto& [name, label] : needed) {
        if (!store->ValueExists(name)) {
            missing += (missing.empty() ? "" : ", ") + std::string(label);
        }
    }
    if (!missing.empty()) {
        if (incomplete.firstOfItsSpell()) {
            reports.mailMessage(std::string(kIncompleteSettingsText) + " (missing: " + missing +
                                ")");
        }
        return; // no connection, no mail
    }
    incomplete.settingsComplete();

    SmtpClient client(options);
    client.setHost(store->ReadString(layout::SMTPServer));
    MailMessage message;
    message.from = {"Tovalin", store->ReadString(layout::FromMail)};
    message.to = {"Tovalin", store->ReadString(layout::ToMail)};
    message.subject = subject;
    message.body = body;
    message.encoding = BodyEncoding::QuotedPrintable;
    message.date = std::time(nullptr);
    if (store->ValueExists(layout::UsePassword) && store->ReadBool(layout::UsePassword) &&
        store->ValueExists(layout::Username) && store->ValueExists(layout::Password)) {
        std::string password;
        try {
            password =
                UnscramblePassword(store->ReadString(layout::Password), ReadScrambleKey(*store));
        } catch (const ScrambleError& e) {
            reports.mailMessage(e.what()); // logging in with a wrong password helps no one
            return;
        }
        client.setLogin(SmtpLogin{store->ReadString(layout::Username), password}.forTheWire());
        client.allowPlainLogin(store->ValueExists(layout::AllowPlainLogin) &&
                               store->ReadInteger(layout::AllowPlainLogin) == 1);
    }
    store->CloseKey();

    const bool connected = client.connect();
    reports.mailMessage(connected ? "OK" : "Tovalin Can not Connect SMTP server");
    if (!connected && client.encryptionMissing()) {
        reports.mailMessage(kNoEncryptionText);
    }
    if (!client.send(message)) {
        reports.mailMessage("Can not Send mail");
    }
    client.quit();
}

struct MailSender::Shared {
    std::shared_ptr<SettingsStores> settings;
    std::shared_ptr<MailReports> reports;
    IncompleteSettingsNotice incomplete;
    WorkerCount workers;
};

MailSender::MailSender(std::shared_ptr<SettingsStores> settings,
                       std::shared_ptr<MailReports> reports, SmtpOptions options)
    : m_shared(std::make_shared<Shared>()), m_options(std::move(options))
{
    m_shared->settings = std::move(settings);
    m_shared->reports = std::move(reports);
}

MailSender::~MailSender()
{
    waitIdle(std::chrono::seconds(1));
}

void MailSender::StartMail(const std::string& subject, const std::string& body)
{
    m_shared->workers.started();
    std::thread([shared = m_shared, options = m_options, subject, body] {
        try {
            SendEmail(*shared->settings, *shared->reports, options, subject, body,
                      shared->incomplete);
        } catch (const std::exception& e) {
            shared->reports->mailMessage(e.what()); // a wrong-typed setting, say
        }
        shared->workers.finished();
    }).detach();
}

bool MailSender::waitIdle(std::chrono::milliseconds limit) const
{
    return m_shared->workers.waitIdle(limit);
}

} // namespace tovalin
