// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail_message.h"

#include <cstdio>

namespace tovalin {

namespace {

// Turns a message into the text SMTP carries: header lines, a blank line, then the body in the
// chosen transfer encoding. render() drives it all: names, addresses and the subject first lose
// their line breaks, then get quoted or encoded where a header could not hold them. The body goes
// through quoted-printable or Base64, which share the line limit but end their last line
// differently. Nothing here keeps state between calls.
constexpr char kHex[] = "0123456789ABCDEF";
// Counts the characters before the CRLF; in quoted-printable that includes the "=" of a soft
// break.
constexpr std::size_t kLineLimit = 76;

// A display name in double quotes, with quotes and backslashes escaped.
std::string quotedName(const std::string& name)
{
    std::string quoted = "\"";
    for (const char c : name) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + "\"";
}

// A header value must not break the header: line breaks become blanks.
std::string oneLine(std::string_view text)
{
    // Replaces byte for byte, so a CRLF becomes two blanks and the length stays the same.
    std::string line(text);
    for (char& c : line) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return line;
}

// Declared ahead because mailbox() uses both before their definitions.
bool needsEncoding(std::string_view text);
std::string EncodeHeaderText(std::string_view latin1);

std::string mailbox(const MailAddress& who)
{
    const std::string name = oneLine(who.displayName);
    // An encoded word may not stand inside quotes: a name that needs one goes unquoted.
    return (needsEncoding(name) ? EncodeHeaderText(name) : quotedName(name)) + " <" +
           oneLine(who.address) + ">";
}

bool needsEncoding(std::string_view text)
{
    for (const char c : text) {
        // Where char is signed, Latin-1 letters are negative; without the cast they would miss the
        // upper test.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x7F || (byte < 0x20 && byte != '\t')) {
            return true;
        }
    }
    // Plain text holding "=?" is encoded too, or a mail reader could take it for an encoded word.
    return text.find("=?") != std::string_view::npos;
}

// RFC 2047: the text as one or more Q-encoded words in iso-8859-1 when it holds a character
// that a header cannot carry as it is; otherwise unchanged.
std::string EncodeHeaderText(std::string_view latin1)
{
    if (!needsEncoding(latin1)) {
        return std::string(latin1);
    }
    // Encoded words of at most 75 characters, joined by folding whitespace.
    const std::string open = "=?iso-8859-1?Q?";
    std::string out;
    std::string word;
    // Closes the word in progress. Readers drop the whitespace between adjacent encoded words, so
    // the fold adds no blank to the text; real blanks travel as "_".
    const auto flush = [&] {
        if (!word.empty()) {
            out += (out.empty() ? "" : "\r\n ") + open + word + "?=";
            word.clear();
        }
    };
    for (const char c : latin1) {
        const auto byte = static_cast<unsigned char>(c);
        std::string piece;
        if (byte == ' ') {
            piece = "_";
        } else if ((byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
                   (byte >= 'A' && byte <= 'Z') || byte == '!' || byte == '*' || byte == '+' ||
                   byte == '-' || byte == '/') {
            piece = std::string(1, c);
        } else {
            // Everything else is escaped, including "_" itself (=5F), which would otherwise decode
            // as a blank.
            piece = {'=', kHex[byte >> 4], kHex[byte & 0xF]};
        }
        // The 2 is the closing "?=". With 15 characters of opening, 58 remain for the text, and a
        // piece moves whole to the next word, so an escape is never split.
        if (open.size() + word.size() + piece.size() + 2 > 75) {
            flush();
        }
        word += piece;
    }
    flush();
    return out;
}

// Quoted-printable (RFC 2045) with CRLF line ends and lines of at most 76 characters.
std::string EncodeQuotedPrintable(std::string_view latin1)
{
    std::string out;
    std::size_t lineLength = 0;
    const auto put = [&](const std::string& piece) {
        // Keeps one column free for the soft break's "=". At 74 characters "=E9" would make 77, so
        // the line is closed at 75 with its "=" and the escape starts the next one.
        if (lineLength + piece.size() > kLineLimit - 1) {
            out += "=\r\n"; // soft line break
            lineLength = 0;
        }
        out += piece;
        lineLength += piece.size();
    };
    for (std::size_t i = 0; i < latin1.size(); ++i) {
        const auto byte = static_cast<unsigned char>(latin1[i]);
        // CRLF and a bare LF thus give the same break; a CR without LF falls through and is
        // written as =0D.
        if (byte == '\r' && i + 1 < latin1.size() && latin1[i + 1] == '\n') {
            continue; // the LF makes the break
        }
        if (byte == '\n') {
            out += "\r\n";
            lineLength = 0;
            continue;
        }
        // A blank or tab at the end of a line is escaped, since mail transport may strip trailing
        // whitespace.
        const bool lineEnd =
            i + 1 == latin1.size() || latin1[i + 1] == '\n' || latin1[i + 1] == '\r';
        const bool plain = (byte >= 33 && byte <= 126 && byte != '=') ||
                           ((byte == ' ' || byte == '\t') && !lineEnd);
        put(plain ? std::string(1, static_cast<char>(byte))
                  : std::string{'=', kHex[byte >> 4], kHex[byte & 0xF]});
    }
    return out;
}

} // namespace

std::string EncodeBase64(std::string_view bytes)
{
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Packs up to three bytes into 24 bits, read back as four 6-bit indexes; absent bytes
        // count as zero and show as "=". "M" (77) gives indexes 19 and 16, so "TQ==".
        std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) {
            group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        }
        if (i + 2 < bytes.size()) {
            group |= static_cast<unsigned char>(bytes[i + 2]);
        }
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(group >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[group & 63] : '=';
    }
    return out;
}

namespace {

// Base64 in lines of 76 characters.
std::string EncodeBase64Lines(std::string_view bytes)
{
    const std::string encoded = EncodeBase64(bytes);
    std::string out;
    // A full line holds 57 input bytes: 60 bytes encode to 80 characters, in lines of 76 and 4. An
    // empty body gives no line.
    for (std::size_t i = 0; i < encoded.size(); i += kLineLimit) {
        out += encoded.substr(i, kLineLimit) + "\r\n";
    }
    return out;
}

// RFC 5322 date-time in local time with its zone offset.
std::string MailDate(std::time_t when)
{
    std::tm local{};
    localtime_r(&when, &local);
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Minutes east of UTC. The sign is printed apart from the absolute value, so -210 becomes
    // -0330 and not a minus in both parts.
    const long offset = local.tm_gmtoff / 60;
    char text[64];
    std::snprintf(text, sizeof text, "%s, %d %s %04d %02d:%02d:%02d %c%02ld%02ld",
                  kDays[local.tm_wday], local.tm_mday, kMonths[local.tm_mon], local.tm_year + 1900,
                  local.tm_hour, local.tm_min, local.tm_sec, offset < 0 ? '-' : '+',
                  (offset < 0 ? -offset : offset) / 60, (offset < 0 ? -offset : offset) % 60);
    return text;
}

} // namespace

std::string MailMessage::render() const
{
    std::string text;
    text += "Date: " + MailDate(date) + "\r\n";
    text += "From: " + mailbox(from) + "\r\n";
    text += "To: " + mailbox(to) + "\r\n";
    // oneLine() must run before the encoder: the other way round it would blank out the CRLF folds
    // between encoded words.
    text += "Subject: " + EncodeHeaderText(oneLine(subject)) + "\r\n";
    if (priority) {
        text += "X-Priority: " + std::to_string(*priority) + "\r\n";
    }
    text += "MIME-Version: 1.0\r\n";
    text += "Content-Type: text/plain; charset=\"iso-8859-1\"\r\n";
    if (encoding == BodyEncoding::QuotedPrintable) {
        text += "Content-Transfer-Encoding: quoted-printable\r\n\r\n";
        // The encoder leaves its last line open, so the CRLF is added here; the Base64 lines
        // already end in one.
        text += EncodeQuotedPrintable(body) + "\r\n";
    } else {
        text += "Content-Transfer-Encoding: base64\r\n\r\n";
        text += EncodeBase64Lines(body);
    }
    return text;
}

} // namespace tovalin
