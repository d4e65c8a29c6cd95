// SPDX-License-Identifier: GPL-3.0-or-later
#include "smtp_test_mail.h"

#include <ctime>

namespace tovalin {

namespace {

// Breaks the current time into local calendar fields, zeroes the clock fields and converts back,
// so 15:42:10 becomes 00:00:00 of the same local day.
std::time_t todayAtMidnight()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    return std::mktime(&local);
}

} // namespace

SmtpTestOutcome SendTestMail(const SmtpTestRequest& request, SmtpOptions options)
{
    // The options are a by-value copy, so the request's port replaces the configured one for this
    // mail only.
    options.port = request.port;
    SmtpClient client(options);
    client.setHost(request.server);
    if (request.login) {
        client.setLogin(request.login->forTheWire());
        client.allowPlainLogin(request.allowPlainLogin);
    }
    MailMessage message;
    message.subject = request.subject;
    message.from = {"Tovalin", request.from};
    message.to = {"Tovalin notif", request.to};
    message.priority = 3;
    message.body = "Tovalin SMTP test";
    message.encoding = BodyEncoding::Base64;
    message.date = todayAtMidnight();

    SmtpTestOutcome outcome;
    outcome.connected = client.connect();
    if (client.encryptionMissing()) {
        outcome.noEncryption = kNoEncryptionText;
    }
    if (client.certificateRefused()) {
        outcome.certificate = client.failure();
    }
    // The separator goes before every line but the first: "220 a" and "250 b" become "220 a\n250
    // b", with no trailing newline.
    for (const std::string& line : client.replies()) {
        outcome.connectReplies += (outcome.connectReplies.empty() ? "" : "\n") + line;
    }
    // Runs even when connect() returned false, so the result and the last reply are filled in on
    // every path.
    outcome.sent = client.send(message);
    outcome.lastReply = client.lastReply();
    client.quit();
    return outcome;
}

} // namespace tovalin
