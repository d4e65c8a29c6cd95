// SPDX-License-Identifier: GPL-3.0-or-later
// Alert mail to a real SMTP server (aiosmtpd) on 127.0.0.1, started by the test. Every message
// the server receives is checked as Python's email package reads it.

#include "notify/mail_alerts.h"
#include "settings/settings_layout.h"
#include "settings/sqlite_settings.h"
#include "support/database_lock_holder.h"
#include "support/smtp_peer.h"
#include "support/sqlite_shell_lock.h"
#include "support/temp_folder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <unistd.h>

namespace tovalin {
namespace {

namespace fs = std::filesystem;
using testing::ClosedPort;
using testing::SmtpPeer;
using testing::TempFolder;

class RecordedReports final : public MailReports {
public:
    void mailMessage(const std::string& text) override
    {
        const std::lock_guard lock(m_mutex);
        m_messages.push_back(text);
    }
    std::vector<std::string> messages() const
    {
        const std::lock_guard lock(m_mutex);
        return m_messages;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_messages;
};

const std::vector<std::string> kFailed = {"Tovalin Can not Connect SMTP server",
                                          "Can not Send mail"};
const std::vector<std::string> kPasswordWithheld = {"Tovalin Can not Connect SMTP server",
                                                    kNoEncryptionText, "Can not Send mail"};

enum class Login { None, Encrypted, PlainAllowed };

class MailAlert : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // A test certificate authority and a server certificate for 127.0.0.1 it signed.
        s_certificates = new TempFolder;
        const std::string d = s_certificates->path().string();
        const std::string script =
            "cd '" + d +
            "' && "
            "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 "
            "-subj '/CN=Tovalin Test CA' 2>/dev/null && "
            "openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr "
            "-subj '/CN=127.0.0.1' 2>/dev/null && "
            "printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\\n' > san.ext && "
            "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial "
            "-out server.pem -days 2 -extfile san.ext 2>/dev/null && "
            "openssl req -x509 -newkey rsa:2048 -nodes -keyout other.key -out other-ca.pem "
            "-days 2 -subj '/CN=Some Other CA' 2>/dev/null";
        ASSERT_EQ(std::system(script.c_str()), 0);
    }
    static void TearDownTestSuite() { delete s_certificates; }

    fs::path certificate(const char* name) const { return s_certificates->path() / name; }

    void writeSettings(Login login = Login::None, const std::string& password = "s3cr\xe9t pass")
    {
        auto store = m_settings->open();
        store->OpenKey(layout::SettingsKey, true);
        store->WriteString(layout::SMTPServer, "127.0.0.1");
        store->WriteString(layout::FromMail, "monitor@example.org");
        store->WriteString(layout::ToMail, "admin@example.org");
        store->WriteBool(layout::UsePassword, login != Login::None);
        store->WriteString(layout::Username, "alice");
        store->WriteString(layout::Password, ScramblePassword(password, kDefaultScrambleKey));
        store->WriteBool(layout::AllowPlainLogin, login == Login::PlainAllowed);
    }

    SmtpOptions options(int port, std::string caFile = {}) const
    {
        SmtpOptions options;
        options.port = port;
        options.replyTimeoutSeconds = 2; // short, for the server that never answers
        options.connectTimeoutSeconds = 5;
        options.caFile = std::move(caFile);
        return options;
    }

    std::vector<std::string> send(const SmtpOptions& options,
                                  const std::string& subject = "WDC WD5000AAKSMessage",
                                  const std::string& body = "Seek Error Rate")
    {
        RecordedReports reports;
        SendEmail(*m_settings, reports, options, subject, body, m_incomplete);
        return reports.messages();
    }
    std::vector<std::string> send(int port, const std::string& subject = "WDC WD5000AAKSMessage",
                                  const std::string& body = "Seek Error Rate",
                                  std::string caFile = {})
    {
        return send(options(port, std::move(caFile)), subject, body);
    }

    std::vector<std::string> peerOptions(std::vector<std::string> options) const
    {
        for (const char* option : {"--tls", "--implicit-tls"}) {
            const auto at = std::find(options.begin(), options.end(), option);
            if (at != options.end()) {
                options.insert(at + 1, {certificate("server.pem").string(),
                                        certificate("server.key").string()});
            }
        }
        return options;
    }

    IncompleteSettingsNotice m_incomplete;

    static inline TempFolder* s_certificates = nullptr;
    TempFolder m_folder;
    std::shared_ptr<SqliteSettings> m_settings =
        std::make_shared<SqliteSettings>(m_folder / "settings.db");
};

TEST_F(MailAlert, PlainMailWithLatin1TextsAsTheMailReaderSeesIt)
{
    SmtpPeer peer(m_folder / "mail", {});
    ASSERT_GT(peer.port, 0);
    writeSettings();
    const std::string longBody = "Temp\xe9rature Celcius " + std::string(120, 'x') + " fin";
    EXPECT_EQ(send(peer.port, "Disque \xe9t\xe9Message", longBody), std::vector<std::string>{"OK"});
    const auto messages = peer.messages();
    ASSERT_EQ(messages.size(), 1u);
    const auto& m = messages[0];
    EXPECT_EQ(m["mail_from"], "monitor@example.org");
    EXPECT_EQ(m["rcpt_tos"], nlohmann::json::array({"admin@example.org"}));
    EXPECT_EQ(m["from"], "Tovalin <monitor@example.org>");
    EXPECT_EQ(m["to"], "Tovalin <admin@example.org>");
    EXPECT_EQ(m["subject"], "Disque \u00e9t\u00e9Message");
    EXPECT_TRUE(std::string(m["raw_subject"]).starts_with("=?iso-8859-1?Q?")) << m["raw_subject"];
    EXPECT_EQ(m["body"], "Temp\u00e9rature Celcius " + std::string(120, 'x') + " fin\n");
    EXPECT_EQ(m["content_type"], "text/plain");
    EXPECT_EQ(m["charset"], "iso-8859-1");
    EXPECT_EQ(m["transfer_encoding"], "quoted-printable");
    EXPECT_EQ(m["mime_version"], "1.0");
    EXPECT_TRUE(m["date"]);
    EXPECT_TRUE(m["login"].is_null());
    EXPECT_TRUE(m["extended_smtp"]);
}

TEST_F(MailAlert, ServerThatRefusesEhloGetsHelo)
{
    SmtpPeer peer(m_folder / "mail", {"--no-ehlo"});
    writeSettings();
    EXPECT_EQ(send(peer.port), std::vector<std::string>{"OK"});
    ASSERT_EQ(peer.messages().size(), 1u);
    EXPECT_EQ(peer.messages()[0]["body"], "Seek Error Rate\n");
    EXPECT_FALSE(peer.messages()[0]["extended_smtp"]) << "the session went on with HELO";
}

// The stored exception for an old relay without TLS: a log-in in clear, with either prompt style.
TEST_F(MailAlert, PlainLogInWhenAllowedWithEitherPromptStyle)
{
    for (const bool classic : {false, true}) {
        SCOPED_TRACE(classic ? "Username: prompts" : "User Name prompts");
        std::vector<std::string> options = {"--auth", "alice:s3cr\xc3\xa9t pass"};
        if (classic) {
            options.push_back("--classic-prompts");
        }
        TempFolder received;
        SmtpPeer peer(received.path(), options);
        writeSettings(Login::PlainAllowed);
        EXPECT_EQ(send(peer.port), std::vector<std::string>{"OK"});
        const auto messages = peer.messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0]["login"], "alice");
        EXPECT_EQ(messages[0]["body"], "Seek Error Rate\n");
    }
}

TEST_F(MailAlert, FailuresReportConnectThenSend)
{
    struct Case {
        const char* name;
        std::vector<std::string> peerOptions;
        Login login;
        std::string password;
    };
    const Case cases[] = {
        {"wrong password", {"--auth", "alice:right"}, Login::PlainAllowed, "wrong"},
        {"log-in wanted, no AUTH offered", {}, Login::PlainAllowed, "s3cret"},
        {"server never answers", {"--silent"}, Login::None, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder received;
        SmtpPeer peer(received.path(), c.peerOptions);
        writeSettings(c.login, c.password);
        EXPECT_EQ(send(peer.port), kFailed);
        EXPECT_TRUE(peer.messages().empty()) << "nothing is sent as if logged in";
    }
    writeSettings();
    EXPECT_EQ(send(ClosedPort()), kFailed) << "server down";
}

TEST_F(MailAlert, StartTlsCheckedAgainstTheTestAuthority)
{
    SmtpPeer peer(m_folder / "mail",
                  {"--tls", certificate("server.pem").string(), certificate("server.key").string(),
                   "--auth", "alice:s3cr\xc3\xa9t pass", "--auth-after-tls"});
    writeSettings(Login::Encrypted);
    EXPECT_EQ(send(peer.port, "M", "B", certificate("ca.pem").string()),
              std::vector<std::string>{"OK"});
    ASSERT_EQ(peer.messages().size(), 1u);
    EXPECT_TRUE(peer.messages()[0]["tls"]);
    EXPECT_EQ(peer.messages()[0]["login"], "alice");

    // Not signed by an authority the client trusts: no connection, no mail, and the user reads
    // that the certificate is why.
    const auto refused = send(peer.port, "M", "B", certificate("other-ca.pem").string());
    ASSERT_EQ(refused.size(), 3u);
    EXPECT_EQ(refused[0], kFailed[0]);
    EXPECT_EQ(refused[1].rfind(kCertificateRefusedText, 0), 0u) << refused[1];
    EXPECT_GT(refused[1].size(), std::string(kCertificateRefusedText).size());
    EXPECT_EQ(refused[2], kFailed[1]);
    EXPECT_EQ(peer.messages().size(), 1u);
}

// A server that offers no STARTTLS, or refuses it, or knows no EHLO at all: the log-in is not
// sent, the user reads why, and the peer's log shows no word of it in clear.
TEST_F(MailAlert, PasswordNeverGoesOutInClear)
{
    const std::pair<const char*, std::vector<std::string>> servers[] = {
        {"no STARTTLS offered", {"--auth", "alice:s3cr\xc3\xa9t pass"}},
        {"STARTTLS offered, then refused with 454",
         {"--tls", "--refuse-starttls", "--auth", "alice:s3cr\xc3\xa9t pass"}},
        {"EHLO refused", {"--no-ehlo", "--auth", "alice:s3cr\xc3\xa9t pass"}},
    };
    for (const auto& [name, serverOptions] : servers) {
        SCOPED_TRACE(name);
        TempFolder received;
        SmtpPeer peer(received.path(), peerOptions(serverOptions));
        writeSettings(Login::Encrypted);
        EXPECT_EQ(send(options(peer.port, certificate("ca.pem").string())), kPasswordWithheld);
        EXPECT_TRUE(peer.messages().empty());
        const std::string clear = peer.receivedInClear();
        EXPECT_NE(clear.find("EHLO"), std::string::npos) << "the log is read: " << clear;
        EXPECT_EQ(clear.find("AUTH"), std::string::npos) << clear;
        for (const std::string& secret :
             {std::string("s3cr\xe9t pass"), EncodeBase64("s3cr\xc3\xa9t pass"),
              EncodeBase64("alice")}) {
            EXPECT_EQ(clear.find(secret), std::string::npos) << secret << " in " << clear;
        }
    }
}

// Port 465 speaks TLS from the first byte, as every mail client takes it.
TEST_F(MailAlert, SmtpsPortIsTlsFromTheFirstByte)
{
    SmtpPeer peer(m_folder / "mail",
                  peerOptions({"--implicit-tls", "--auth", "alice:s3cr\xc3\xa9t pass"}));
    writeSettings(Login::Encrypted);
    SmtpOptions smtps = options(peer.port, certificate("ca.pem").string());
    smtps.implicitTlsPort = peer.port; // the test's server cannot have 465 itself
    EXPECT_EQ(send(smtps), std::vector<std::string>{"OK"});
    ASSERT_EQ(peer.messages().size(), 1u);
    EXPECT_EQ(peer.messages()[0]["login"], "alice");
    EXPECT_EQ(peer.receivedInClear(), "");
}

TEST_F(MailAlert, DamagedStoredPasswordAsksForItAgainAndSendsNothing)
{
    SmtpPeer peer(m_folder / "mail", {});
    writeSettings(Login::PlainAllowed);
    const std::string stored = ScramblePassword("s3cret pass", kDefaultScrambleKey);
    // Not the stored form at all; cut right after the key parts, which reads as an empty
    // password; cut into the key parts.
    for (const std::string& damaged :
         {std::string("1234567890"), stored.substr(0, 39), stored.substr(0, 30)}) {
        SCOPED_TRACE(damaged);
        {
            auto store = m_settings->open();
            store->OpenKey(layout::SettingsKey, false);
            store->WriteString(layout::Password, damaged);
        }
        EXPECT_EQ(send(peer.port), std::vector<std::string>{kDamagedPasswordText});
        EXPECT_EQ(peer.newConnections(), 0);
    }
}

// Incomplete settings: no connection, and one report for a spell of alerts, naming what is
// missing; the next spell, after a mail with complete settings was tried, reports again.
TEST_F(MailAlert, IncompleteSettingsAreReportedOncePerSpell)
{
    SmtpPeer peer(m_folder / "mail", {});
    const auto remove = [this](std::initializer_list<std::string_view> names) {
        writeSettings();
        auto store = m_settings->open();
        store->OpenKey(layout::SettingsKey, false);
        for (const auto name : names) {
            store->DeleteValue(name);
        }
    };
    const std::string incomplete = kIncompleteSettingsText;
    // The monitor asks before an alarm counts as alerted: a mail that cannot even be tried
    // leaves the alarm due until the settings are complete.
    MailSender sender(m_settings, std::make_shared<RecordedReports>());
    EXPECT_FALSE(sender.readyToSend()) << "nothing stored";
    remove({layout::SMTPServer, layout::ToMail});
    EXPECT_FALSE(sender.readyToSend());
    EXPECT_EQ(send(peer.port),
              std::vector<std::string>{incomplete + " (missing: SMTP Server, To)"});
    EXPECT_TRUE(send(peer.port).empty()) << "the same spell";
    remove({layout::FromMail});
    EXPECT_TRUE(send(peer.port).empty()) << "still the same spell";
    EXPECT_EQ(peer.newConnections(), 0);

    writeSettings();
    EXPECT_TRUE(sender.readyToSend());
    EXPECT_EQ(send(peer.port), std::vector<std::string>{"OK"});
    remove({layout::ToMail});
    EXPECT_EQ(send(peer.port), std::vector<std::string>{incomplete + " (missing: To)"});
}

// Another program holds the settings in an exclusive transaction: the mail thread reads what
// it needs and the mail goes out.
TEST_F(MailAlert, MailGoesOutWhileAnotherProgramLocksTheSettings)
{
    SmtpPeer peer(m_folder / "mail", {});
    writeSettings();
    testing::DatabaseLockHolder lock(m_folder / "settings.db");
    ASSERT_TRUE(lock.holding());
    // A store it cannot look into now is no reason to hold the alarm back: the mail waits.
    EXPECT_TRUE(MailSender(m_settings, std::make_shared<RecordedReports>()).readyToSend());
    EXPECT_EQ(send(peer.port), std::vector<std::string>{"OK"});
    EXPECT_EQ(peer.messages().size(), 1u);
}

// The sqlite3 shell locks the settings against readers too, for longer than a handle waits for
// a lock: the mail reads them once the lock is gone, and goes out.
TEST_F(MailAlert, MailWaitsUntilAnotherProgramLetsGoOfTheSettings)
{
    SmtpPeer peer(m_folder / "mail", {});
    writeSettings();
    testing::SqliteShellLock lock(m_folder / "settings.db", std::chrono::seconds(12));
    ASSERT_TRUE(lock.holding());
    EXPECT_EQ(send(peer.port), std::vector<std::string>{"OK"});
    EXPECT_EQ(peer.messages().size(), 1u);
}

// Settings that cannot be read at all: the mail is not sent, and the report says why.
TEST_F(MailAlert, AMailWhoseSettingsCannotBeReadSaysItWasNotSent)
{
    SmtpPeer peer(m_folder / "mail", {});
    ASSERT_EQ(std::system(("sqlite3 '" + (m_folder / "settings.db").string() +
                           "' 'CREATE TABLE notes (text)'")
                              .c_str()),
              0);
    const auto reports = send(peer.port);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].rfind("Alert mail not sent: Cannot use the settings file \"" +
                                   (m_folder / "settings.db").string() +
                                   "\": it is not a Tovalin settings database",
                               0),
              0u)
        << reports[0];
    EXPECT_EQ(peer.newConnections(), 0);
}

TEST_F(MailAlert, StartMailReturnsAtOnceAndEachAlertIsItsOwnMail)
{
    SmtpPeer peer(m_folder / "mail", {});
    writeSettings();
    auto reports = std::make_shared<RecordedReports>();
    SmtpOptions options;
    options.port = peer.port;
    MailSender sender(m_settings, reports, options);
    sender.StartMail("ST9160821ASMessage", "Temperature Celcius");
    sender.StartMail("ST9160821ASMessage", "Spin Retry Count");
    ASSERT_TRUE(sender.waitIdle(std::chrono::seconds(30)));
    EXPECT_EQ(reports->messages(), (std::vector<std::string>{"OK", "OK"}));
    std::vector<std::string> bodies;
    for (const auto& m : peer.messages()) {
        bodies.push_back(m["body"]);
    }
    std::sort(bodies.begin(), bodies.end());
    EXPECT_EQ(bodies, (std::vector<std::string>{"Spin Retry Count\n", "Temperature Celcius\n"}));
}

} // namespace
} // namespace tovalin
