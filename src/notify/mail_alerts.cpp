// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail_alerts.h"

#include "drive/latin1.h"
#include "monitor/worker_count.h"
#include "settings/settings_layout.h"

#include <optional>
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

namespace {

// The settings without which no alert mail can be tried.
constexpr std::string_view kRequiredMailSettings[] = {layout::SMTPServer, layout::FromMail,
                                                      layout::ToMail};

// What an alert mail takes from the settings, read in one go.
struct MailSettings {
    std::string missing; // the dialog's labels of the settings that are not there
    std::string server;
    std::string from;
    std::string to;
    std::optional<SmtpLogin> login;
    bool plainLoginAllowed = false;
};

// Reads the mail settings from one handle; nothing when the handle cannot use the store.
// Throws SettingsError for a value that cannot be read, ScrambleError for a stored password.
std::optional<MailSettings> ReadMailSettings(SettingsStore& store)
{
    if (!store.OpenKey(layout::SettingsKey, true)) {
        return std::nullopt;
    }
    MailSettings read;
    // Named as the SMTP settings dialog labels them, where the user fills them in.
    const char* const labels[] = {"SMTP Server", "From", "To"};
    for (std::size_t i = 0; i < std::size(kRequiredMailSettings); ++i) {
        if (!store.ValueExists(kRequiredMailSettings[i])) {
            read.missing += (read.missing.empty() ? "" : ", ") + std::string(labels[i]);
        }
    }
    if (!read.missing.empty()) {
        return read;
    }
    read.server = store.ReadString(layout::SMTPServer);
    read.from = store.ReadString(layout::FromMail);
    read.to = store.ReadString(layout::ToMail);
    if (store.ValueExists(layout::UsePassword) && store.ReadBool(layout::UsePassword) &&
        store.ValueExists(layout::Username) && store.ValueExists(layout::Password)) {
        const std::string password =
            UnscrambleRequiredPassword(store.ReadString(layout::Password), ReadScrambleKey(store));
        read.login = SmtpLogin{store.ReadString(layout::Username), password};
        read.plainLoginAllowed = store.ValueExists(layout::AllowPlainLogin) &&
                                 store.ReadInteger(layout::AllowPlainLogin) == 1;
    }
    store.CloseKey();
    return read;
}

// The mail settings, read once another program's lock on the store has gone, waiting for that
// no longer than `wait`; nothing, with `problem` saying why, when they cannot be read.
std::optional<MailSettings> ReadMailSettingsInTime(SettingsStores& settings,
                                                   std::chrono::milliseconds wait,
                                                   std::string& problem)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        bool passing = false;
        try {
            const auto store = settings.open();
            if (auto read = ReadMailSettings(*store)) {
                return read;
            }
            problem = store->unavailable();
            passing = store->unavailableForAWhile();
        } catch (const SettingsError&) {
            throw; // a damaged value: reported as such
        } catch (const ScrambleError&) {
            throw;
        } catch (const std::exception& e) {
            // The store, readable when the handle opened, locked before a value was read.
            problem = std::string("the settings cannot be read: ") + e.what();
            passing = true;
        }
        if (problem.empty()) {
            problem = "the settings cannot be read";
        }
        if (!passing || std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
}

} // namespace

void SendEmail(SettingsStores& settings, MailReports& reports, const SmtpOptions& options,
               const std::string& subject, const std::string& body,
               IncompleteSettingsNotice& incomplete, std::chrono::milliseconds settingsWait)
{
    std::string problem;
    std::optional<MailSettings> read;
    try {
        read = ReadMailSettingsInTime(settings, settingsWait, problem);
    } catch (const ScrambleError& e) {
        reports.mailMessage(e.what()); // logging in with a wrong password helps no one
        return;
    }
    if (!read) {
        reports.mailMessage(std::string(kMailNotSentText) + problem);
        return;
    }
    if (!read->missing.empty()) {
        if (incomplete.firstOfItsSpell()) {
            reports.mailMessage(std::string(kIncompleteSettingsText) +
                                " (missing: " + read->missing + ")");
        }
        return; // no connection, no mail
    }
    incomplete.settingsComplete();

    SmtpClient client(options);
    client.setHost(read->server);
    MailMessage message;
    message.from = {"Tovalin", read->from};
    message.to = {"Tovalin", read->to};
    message.subject = subject;
    message.body = body;
    message.encoding = BodyEncoding::QuotedPrintable;
    message.date = std::time(nullptr);
    if (read->login) {
        client.setLogin(read->login->forTheWire());
        client.allowPlainLogin(read->plainLoginAllowed);
    }

    const bool connected = client.connect();
    reports.mailMessage(connected ? "OK" : "Tovalin Can not Connect SMTP server");
    if (!connected && (client.encryptionMissing() || client.certificateRefused())) {
        reports.mailMessage(client.failure());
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

bool MailSender::readyToSend()
{
    try {
        const auto store = m_shared->settings->open();
        if (!store->unavailable().empty()) {
            return true; // the mail itself waits for the store, or says why it cannot
        }
        if (!store->OpenKey(layout::SettingsKey, false)) {
            return false;
        }
        for (const std::string_view name : kRequiredMailSettings) {
            if (!store->ValueExists(name)) {
                return false;
            }
        }
        return true;
    } catch (const std::exception&) {
        return true; // a damaged setting: the mail reports it
    }
}

bool MailSender::waitIdle(std::chrono::milliseconds limit) const
{
    return m_shared->workers.waitIdle(limit);
}

} // namespace tovalin
