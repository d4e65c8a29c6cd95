// Alert mail to a real SMTP server (aiosmtpd) on 127.0.0.1, started by the test. Every message
// the server receives is checked as Python's email package reads it.

#include "notify/mail_alerts.h"
#include "settings/settings_layout.h"
#include "settings/sqlite_settings.h"
#include "support/smtp_peer.h"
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

// Runs the mail code against a local SMTP server and compares both what the server received and
// what the code reported. A test starts an SmtpPeer, fills the settings through writeSettings()
// and calls send(), which runs SendEmail() and returns the texts gathered in a RecordedReports.
// The last test goes through MailSender instead and must wait for it to be idle before it looks.
// Certificates are made once for the suite, while each test has its own settings database.
class RecordedReports final : public MailReports {
public:
    void mailMessage(const std::string& text) override
    {
        // MailSender may report from a thread other than the test's, so the writer and the reader
        // of the list take the same lock.
        const std::lock_guard lock(m_mutex);
        m_messages.push_back(text);
    }
    std::vector<std::string> messages() const
    {
        // The return value is copied while the lock is held, so the caller's list no longer
        // changes when further reports arrive.
        const std::lock_guard lock(m_mutex);
        return m_messages;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_messages;
};

// A failed mail reports exactly these two texts in this order. Comparing whole vectors also
// catches a missing, extra or swapped line, or an "OK" among them.
const std::vector<std::string> kFailed = {"Tovalin Can not Connect SMTP server",
                                          "Can not Send mail"};

class MailAlert : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, because making three RSA keys for every test
    // would be slow.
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

    // Writes the whole set of values each time, so a later call also restores what a test deleted
    // or changed. The default password holds é as the single Latin-1 byte e9, and it is stored
    // scrambled, not as plain text.
    void writeSettings(bool withLogin = false, const std::string& password = "s3cr\xe9t pass")
    {
        auto store = m_settings->open();
        store->OpenKey(layout::SettingsKey, true);
        store->WriteString(layout::SMTPServer, "127.0.0.1");
        store->WriteString(layout::FromMail, "monitor@example.org");
        store->WriteString(layout::ToMail, "admin@example.org");
        store->WriteBool(layout::UsePassword, withLogin);
        store->WriteString(layout::Username, "alice");
        store->WriteString(layout::Password, ScramblePassword(password, kDefaultScrambleKey));
    }

    // Sends on the calling thread, so the returned list already holds the reports for this one
    // mail. An empty list means that nothing was reported at all, neither success nor failure.
    std::vector<std::string> send(int port, const std::string& subject = "WDC WD5000AAKSMessage",
                                  const std::string& body = "Seek Error Rate",
                                  std::string caFile = {})
    {
        SmtpOptions options;
        options.port = port;
        options.replyTimeoutSeconds = 2; // short, for the server that never answers
        options.connectTimeoutSeconds = 5;
        options.caFile = std::move(caFile);
        RecordedReports reports;
        SendEmail(*m_settings, reports, options, subject, body);
        return reports.messages();
    }

    // Static because the suite's setup and teardown have no fixture object to keep it in; tests
    // only read from the folder.
    static inline TempFolder* s_certificates = nullptr;
    TempFolder m_folder;
    // Declared after m_folder, whose path it uses: members are built in this order and destroyed
    // in reverse, so the folder outlives the settings object.
    std::shared_ptr<SqliteSettings> m_settings =
        std::make_shared<SqliteSettings>(m_folder / "settings.db");
};

TEST_F(MailAlert, PlainMailWithLatin1TextsAsTheMailReaderSeesIt)
{
    SmtpPeer peer(m_folder / "mail", {});
    ASSERT_GT(peer.port, 0);
    writeSettings();
    // The body is 20 + 120 + 4 = 144 characters, longer than the 76 a quoted-printable line may
    // have. It has to be folded with soft line breaks, and the reader must get it back in one
    // piece.
    const std::string longBody = "Temp\xe9rature Celcius " + std::string(120, 'x') + " fin";
    EXPECT_EQ(send(peer.port, "Disque \xe9t\xe9Message", longBody), std::vector<std::string>{"OK"});
    const auto messages = peer.messages();
    ASSERT_EQ(messages.size(), 1u);
    const auto& m = messages[0];
    EXPECT_EQ(m["mail_from"], "monitor@example.org");
    EXPECT_EQ(m["rcpt_tos"], nlohmann::json::array({"admin@example.org"}));
    EXPECT_EQ(m["from"], "Tovalin <monitor@example.org>");
    EXPECT_EQ(m["to"], "Tovalin <admin@example.org>");
    // The Latin-1 byte e9 that went in comes back as the character U+00E9, so the declared charset
    // and the bytes sent agree.
    EXPECT_EQ(m["subject"], "Disque \u00e9t\u00e9Message");
    // The raw header is checked too, since the decoded subject alone would not show which charset
    // and encoding were used.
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

TEST_F(MailAlert, AuthLoginWithEitherPromptStyle)
{
    for (const bool classic : {false, true}) {
        SCOPED_TRACE(classic ? "Username: prompts" : "User Name prompts");
        // The server's copy of the password has é as the UTF-8 bytes c3 a9, while the settings
        // hold the Latin-1 byte e9. The login succeeds only if the two forms are brought together
        // on the way.
        std::vector<std::string> options = {"--auth", "alice:s3cr\xc3\xa9t pass"};
        if (classic) {
            options.push_back("--classic-prompts");
        }
        // Each round receives into a folder of its own, so the count of one message below is about
        // this round alone.
        TempFolder received;
        SmtpPeer peer(received.path(), options);
        writeSettings(true);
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
        bool login;
        std::string password;
    };
    // The second case matters most: a login was asked for but cannot be made, and the mail must
    // fail instead of going out without it. The third ends through the two-second reply timeout
    // set in send().
    const Case cases[] = {
        {"wrong password", {"--auth", "alice:right"}, true, "wrong"},
        {"log-in wanted, no AUTH offered", {}, true, "s3cret"},
        {"server never answers", {"--silent"}, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder received;
        SmtpPeer peer(received.path(), c.peerOptions);
        writeSettings(c.login, c.password);
        EXPECT_EQ(send(peer.port), kFailed);
        EXPECT_TRUE(peer.messages().empty()) << "nothing is sent as if logged in";
    }
    // Back to settings without a login, so the closed port is the only reason left for this
    // failure.
    writeSettings();
    EXPECT_EQ(send(ClosedPort()), kFailed) << "server down";
}

TEST_F(MailAlert, StartTlsCheckedAgainstTheTestAuthority)
{
    SmtpPeer peer(m_folder / "mail",
                  {"--tls", certificate("server.pem").string(), certificate("server.key").string(),
                   "--auth", "alice:s3cr\xc3\xa9t pass", "--auth-after-tls"});
    writeSettings(true);
    // Passes the authority that signed the server's certificate, so the check succeeds and the
    // login follows inside the encrypted session.
    EXPECT_EQ(send(peer.port, "M", "B", certificate("ca.pem").string()),
              std::vector<std::string>{"OK"});
    ASSERT_EQ(peer.messages().size(), 1u);
    EXPECT_TRUE(peer.messages()[0]["tls"]);
    EXPECT_EQ(peer.messages()[0]["login"], "alice");

    // Not signed by an authority the client trusts: no connection, no mail.
    EXPECT_EQ(send(peer.port, "M", "B", certificate("other-ca.pem").string()), kFailed);
    // The one message is still the first send's; the refused session added none.
    EXPECT_EQ(peer.messages().size(), 1u);
}

TEST_F(MailAlert, MissingServerSenderOrRecipientMeansNoConnection)
{
    SmtpPeer peer(m_folder / "mail", {});
    for (const auto name : {layout::SMTPServer, layout::FromMail, layout::ToMail}) {
        SCOPED_TRACE(std::string(name));
        // Puts back the value deleted in the previous round, so exactly one of the three is
        // missing at a time.
        writeSettings();
        auto store = m_settings->open();
        store->OpenKey(layout::SettingsKey, false);
        store->DeleteValue(name);
        EXPECT_TRUE(send(peer.port).empty());
    }
    // Checked after all three rounds: a count of 0 shows the server was not even contacted, which
    // an empty message list would not prove.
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
    // The reports and the received mails are complete only once the sender is idle, so nothing may
    // be compared before this.
    ASSERT_TRUE(sender.waitIdle(std::chrono::seconds(30)));
    EXPECT_EQ(reports->messages(), (std::vector<std::string>{"OK", "OK"}));
    std::vector<std::string> bodies;
    for (const auto& m : peer.messages()) {
        bodies.push_back(m["body"]);
    }
    // The test does not depend on which mail arrives first; sorting puts "Spin" before
    // "Temperature" either way.
    std::sort(bodies.begin(), bodies.end());
    EXPECT_EQ(bodies, (std::vector<std::string>{"Spin Retry Count\n", "Temperature Celcius\n"}));
}

} // namespace
} // namespace tovalin
