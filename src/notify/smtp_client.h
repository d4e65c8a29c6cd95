// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An SMTP client over libcurl: EHLO (HELO when refused), STARTTLS whenever the server offers
// it with the certificate checked, AUTH LOGIN when a log-in is set, a time-out per reply. A
// log-in goes only over an encrypted connection unless plain log-ins are allowed; the SMTPS
// port speaks TLS from the first byte. One client belongs to one thread.

#include "mail_message.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovalin {

struct SmtpOptions {
    int port = 25;
    long replyTimeoutSeconds = 60;
    long connectTimeoutSeconds = 60;
    std::string caFile; // empty: the system's trusted certificates
    // The port that speaks TLS from its first byte (SMTPS), as every mail client takes 465.
    int implicitTlsPort = 465;
};

// Why a log-in did not happen: the connection could not be encrypted.
inline constexpr const char* kNoEncryptionText =
    "the server offers no encryption; the password is not sent in clear";
// Why a connection was given up: the server's certificate did not pass the check. Followed by
// libcurl's words on why.
inline constexpr const char* kCertificateRefusedText =
    "the server's certificate was not accepted: ";

struct SmtpLogin {
    std::string user;
    std::string password;

    // The program's texts are Latin-1; servers take user names and passwords as UTF-8.
    SmtpLogin forTheWire() const;
};

class SmtpClient {
public:
    explicit SmtpClient(SmtpOptions options = {});
    SmtpClient(const SmtpClient&) = delete;
    SmtpClient& operator=(const SmtpClient&) = delete;
    ~SmtpClient(); // quits

    void setHost(std::string host) { m_host = std::move(host); }
    void setPort(int port) { m_options.port = port; }
    void setLogin(std::optional<SmtpLogin> login) { m_login = std::move(login); }
    // Lets a log-in go over a connection without encryption; off unless asked for.
    void allowPlainLogin(bool allowed) { m_plainLoginAllowed = allowed; }

    // Greeting, hello, STARTTLS when offered, and the log-in when one is set. With a log-in
    // set, a server that offers no AUTH LOGIN is a failed connection, never a silent one, and
    // so is one that offers no STARTTLS or refuses it (unless plain log-ins are allowed): the
    // password is then never sent, and failure() says kNoEncryptionText.
    bool connect();
    // MAIL FROM, RCPT TO and DATA on the connection; false when not connected or refused.
    bool send(const MailMessage& message);
    // QUIT and close; nothing when not connected.
    void quit();

    bool connected() const { return m_connected; }
    // The server's reply lines as they came, oldest first.
    const std::vector<std::string>& replies() const { return m_replies; }
    // The last reply of the server, all its lines.
    std::string lastReply() const;
    // What went wrong last, for the user: libcurl's words, or kNoEncryptionText.
    const std::string& failure() const { return m_failure; }
    // True when the last connect failed because the connection could not be encrypted.
    bool encryptionMissing() const { return m_failure == kNoEncryptionText; }
    // True when the last connect failed because the server's certificate was refused;
    // failure() then starts with kCertificateRefusedText.
    bool certificateRefused() const { return m_certificateRefused; }

private:
    struct Curl;
    bool perform();
    bool encryptionRequired() const { return m_login && !m_plainLoginAllowed; }
    bool offersAuthLogin() const;
    bool refusedExtendedHello() const;

    SmtpOptions m_options;
    std::string m_host;
    std::optional<SmtpLogin> m_login;
    bool m_plainLoginAllowed = false;
    std::unique_ptr<Curl> m_curl;
    bool m_connected = false;
    std::vector<std::string> m_replies;
    std::size_t m_lastReplyStart = 0;
    std::string m_failure;
    int m_lastCode = 0; // libcurl's code of the last perform
    bool m_certificateRefused = false;
};

} // namespace tovalin
