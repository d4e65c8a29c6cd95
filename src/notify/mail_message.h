#pragma once

// One plain-text mail as it goes over SMTP: headers and one text/plain part in iso-8859-1.
// Texts are the program's single-byte (Latin-1) texts.

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace tovalin {

enum class BodyEncoding { QuotedPrintable, Base64 };

struct MailAddress {
    std::string displayName; // "Tovalin"
    std::string address;
};

struct MailMessage {
    MailAddress from;
    MailAddress to;
    std::string subject;
    std::string body;
    BodyEncoding encoding = BodyEncoding::QuotedPrintable;
    std::optional<int> priority; // X-Priority, when set
    std::time_t date = 0;        // the Date header

    // The whole message with CRLF line ends, ready for the DATA phase.
    std::string render() const;
};

// RFC 2047: the text as one or more Q-encoded words in iso-8859-1 when it holds a character
// that a header cannot carry as it is; otherwise unchanged.
std::string EncodeHeaderText(std::string_view latin1);
// Quoted-printable (RFC 2045) with CRLF line ends and lines of at most 76 characters.
std::string EncodeQuotedPrintable(std::string_view latin1);
// Base64 in lines of 76 characters.
std::string EncodeBase64Lines(std::string_view bytes);
std::string EncodeBase64(std::string_view bytes);
// RFC 5322 date-time in local time with its zone offset.
std::string MailDate(std::time_t when);

} // namespace tovalin
