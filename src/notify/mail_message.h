// SPDX-License-Identifier: GPL-3.0-or-later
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

// Base64 in one line, as AUTH LOGIN sends the user name and the password.
std::string EncodeBase64(std::string_view bytes);

} // namespace tovalin
