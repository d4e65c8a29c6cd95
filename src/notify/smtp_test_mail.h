// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The SMTP settings dialog's test mail: the fields as they stand, on a client of its own.

#include "smtp_client.h"

#include <optional>
#include <string>

namespace tovalin {

struct SmtpTestRequest {
    std::string server;
    int port = 25;
    std::string subject;
    std::string from;
    std::string to;
    std::optional<SmtpLogin> login;
    bool allowPlainLogin = false; // the stored exception for a relay without TLS
};

struct SmtpTestOutcome {
    bool connected = false;
    std::string noEncryption;   // kNoEncryptionText when the log-in was withheld for it
    std::string certificate;    // why the server's certificate was not accepted, when it was not
    std::string connectReplies; // greeting, hello and log-in replies, one a line
    bool sent = false;
    std::string lastReply; // the server's answer to the message
};

// The body "Tovalin SMTP test" in base64, "X-Priority: 3", today's date at 00:00, sender
// "Tovalin", recipient "Tovalin notif". Blocks until the server answered or timed out.
SmtpTestOutcome SendTestMail(const SmtpTestRequest& request, SmtpOptions options);

} // namespace tovalin
