// SPDX-License-Identifier: GPL-3.0-or-later
#include "smtp_client.h"

#include "drive/latin1.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <curl/curl.h>
#include <mutex>
#include <unistd.h>

namespace tovalin {

namespace {

void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Envelope addresses go into commands: no line break may reach them.
std::string envelopeAddress(const std::string& address)
{
    std::string clean;
    for (const char c : address) {
        if (c != '\r' && c != '\n' && c != '<' && c != '>') {
            clean += c;
        }
    }
    return "<" + clean + ">";
}

std::string helloName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
        return "localhost";
    }
    return name;
}

struct Upload {
    std::string data;
    std::size_t sent = 0;
};

std::size_t readUpload(char* buffer, std::size_t size, std::size_t count, void* userData)
{
    auto* upload = static_cast<Upload*>(userData);
    const std::size_t n = std::min(size * count, upload->data.size() - upload->sent);
    std::memcpy(buffer, upload->data.data() + upload->sent, n);
    upload->sent += n;
    return n;
}

} // namespace

struct SmtpClient::Curl {
    CURL* handle = nullptr;
    curl_slist* recipients = nullptr;
    char error[CURL_ERROR_SIZE] = {};

    Curl() : handle(curl_easy_init()) {}
    ~Curl()
    {
        curl_slist_free_all(recipients);
        curl_easy_cleanup(handle); // sends QUIT on a live connection
    }
};

SmtpLogin SmtpLogin::forTheWire() const
{
    return {Latin1ToUtf8(user), Latin1ToUtf8(password)};
}

SmtpClient::SmtpClient(SmtpOptions options) : m_options(std::move(options))
{
    initialiseCurlOnce();
}

SmtpClient::~SmtpClient() = default;

namespace {

int collectReplies(CURL*, curl_infotype type, char* data, std::size_t size, void* userData)
{
    if (type == CURLINFO_HEADER_IN) {
        auto* replies = static_cast<std::vector<std::string>*>(userData);
        std::string line(data, size);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.pop_back();
        }
        replies->push_back(line);
    }
    return 0;
}

} // namespace

bool SmtpClient::perform()
{
    const std::size_t before = m_replies.size();
    m_curl->error[0] = '\0';
    const CURLcode code = curl_easy_perform(m_curl->handle);
    m_lastCode = code;
    // The last reply: the lines that came after the last complete one before them.
    for (std::size_t i = before; i < m_replies.size(); ++i) {
        if (i == before || (m_replies[i - 1].size() > 3 && m_replies[i - 1][3] == ' ')) {
            m_lastReplyStart = i;
        }
    }
    if (code != CURLE_OK) {
        m_failure = m_curl->error[0] != '\0' ? m_curl->error : curl_easy_strerror(code);
        return false;
    }
    return true;
}

bool SmtpClient::offersAuthLogin() const
{
    for (const std::string& line : m_replies) {
        if (line.size() < 4 || line.compare(0, 3, "250") != 0) {
            continue;
        }
        std::string upper = line.substr(4);
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        if ((upper.rfind("AUTH ", 0) == 0 || upper.rfind("AUTH=", 0) == 0) &&
            (" " + upper.substr(5) + " ").find(" LOGIN ") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// A server that refuses EHLO knows no extensions, STARTTLS among them; with encryption
// required libcurl stops there instead of saying HELO.
bool SmtpClient::refusedExtendedHello() const
{
    if (m_lastCode != CURLE_REMOTE_ACCESS_DENIED) {
        return false;
    }
    for (const std::string& line : m_replies) {
        if (line.compare(0, 3, "220") != 0) {
            return !line.empty() && line[0] == '5';
        }
    }
    return false;
}

bool SmtpClient::connect()
{
    quit();
    m_replies.clear();
    m_lastReplyStart = 0;
    m_failure.clear();
    m_certificateRefused = false;
    m_curl = std::make_unique<Curl>();
    CURL* h = m_curl->handle;
    if (h == nullptr) {
        m_failure = "libcurl could not start";
        return false;
    }
    const bool implicitTls = m_options.port == m_options.implicitTlsPort;
    const std::string url = (implicitTls ? "smtps://" : "smtp://") + m_host + ":" +
                            std::to_string(m_options.port) + "/" + helloName();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, m_curl->error);
    // STARTTLS whenever offered; with a log-in it is a must, since "try" goes on in clear when
    // the server offers none or refuses it.
    curl_easy_setopt(h, CURLOPT_USE_SSL,
                     static_cast<long>(encryptionRequired() ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    if (!m_options.caFile.empty()) {
        curl_easy_setopt(h, CURLOPT_CAINFO, m_options.caFile.c_str());
    }
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, m_options.connectTimeoutSeconds);
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, m_options.replyTimeoutSeconds);
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L); // the only way to see the server's replies
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, collectReplies);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, &m_replies);
    if (m_login) {
        curl_easy_setopt(h, CURLOPT_USERNAME, m_login->user.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, m_login->password.c_str());
        curl_easy_setopt(h, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
    }
    // Greeting, EHLO, STARTTLS, AUTH and a NOOP; the connection stays for the send.
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "NOOP");
    if (!perform()) {
        if (encryptionRequired() && !implicitTls &&
            (m_lastCode == CURLE_USE_SSL_FAILED || refusedExtendedHello())) {
            m_failure = kNoEncryptionText; // no STARTTLS offered, or refused
        }
        if (m_lastCode == CURLE_PEER_FAILED_VERIFICATION) {
            // Not the server's fault of answering: a certificate the system does not trust,
            // or one for another name. The user has to know which.
            m_certificateRefused = true;
            m_failure = kCertificateRefusedText + m_failure;
        }
        m_curl.reset();
        return false;
    }
    if (m_login && !offersAuthLogin()) {
        // libcurl would go on without logging in; the user asked for a log-in.
        m_failure = "the server offers no AUTH LOGIN";
        m_curl.reset();
        return false;
    }
    m_connected = true;
    return true;
}

bool SmtpClient::send(const MailMessage& message)
{
    if (!m_connected) {
        return false;
    }
    CURL* h = m_curl->handle;
    Upload upload{message.render()};
    curl_slist_free_all(m_curl->recipients);
    m_curl->recipients = curl_slist_append(nullptr, envelopeAddress(message.to.address).c_str());
    const std::string from = envelopeAddress(message.from.address);
    curl_easy_setopt(h, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, m_curl->recipients);
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(h, CURLOPT_READDATA, &upload);
    curl_easy_setopt(h, CURLOPT_INFILESIZE, static_cast<long>(upload.data.size()));
    const bool sent = perform();
    curl_easy_setopt(h, CURLOPT_READDATA, nullptr);
    if (!sent) {
        m_connected = false;
    }
    return sent;
}

void SmtpClient::quit()
{
    m_curl.reset();
    m_connected = false;
}

std::string SmtpClient::lastReply() const
{
    std::string text;
    for (std::size_t i = m_lastReplyStart; i < m_replies.size(); ++i) {
        text += (text.empty() ? "" : "\n") + m_replies[i];
    }
    return text;
}

} // namespace tovalin
