// SPDX-License-Identifier: GPL-3.0-or-later
#include "prometheus_text.h"

#include "drive/latin1.h"

namespace tovalin {

namespace {

// The length of the UTF-8 sequence that starts at `text[i]`, or 0 when none does: overlong
// forms, surrogates and code points above U+10FFFF are not UTF-8.
std::size_t utf8SequenceAt(std::string_view text, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    // The first byte fixes the sequence length and the range allowed for the second byte, 0x80 to
    // 0xBF unless narrowed below. The caller must pass an `i` inside `text`.
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After 0xE0 a second byte under 0xA0 would be an overlong form, and after 0xED one above
        // 0x9F would be a surrogate: ED A0 80 gives 0.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // The same narrowing for four bytes: F0 needs at least 0x90 to avoid an overlong form, F4
        // at most 0x8F to stay within U+10FFFF.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The length test must come first, since it keeps byte(1) and the loop below from reading past
    // the end of a cut-off sequence.
    if (i + length > text.size() || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(k) < 0x80 || byte(k) > 0xBF) {
            return 0;
        }
    }
    return length;
}

} // namespace

// One bad sequence turns the whole text into Latin-1, not just the bad byte: in C3 A9 FF the valid
// C3 A9 is then read as two characters.
std::string Utf8OrLatin1(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = utf8SequenceAt(bytes, i);
        if (length == 0) {
            return Latin1ToUtf8(bytes);
        }
        // The length is at least 1 here, so the loop always advances.
        i += length;
    }
    return std::string(bytes);
}

std::string PrometheusLabelValue(std::string_view utf8Text)
{
    std::string escaped;
    escaped.reserve(utf8Text.size());
    for (const char c : utf8Text) {
        switch (c) {
        case '\\':
            escaped += "\\\\";
            break;
        case '"':
            escaped += "\\\"";
            break;
        case '\n':
            escaped += "\\n";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// A repeated name returns the first index and drops the new help text. Families are only ever
// appended, so an index handed out earlier stays valid.
std::size_t PrometheusExposition::gauge(std::string name, std::string help)
{
    for (std::size_t i = 0; i < m_families.size(); ++i) {
        if (m_families[i].name == name) {
            return i;
        }
    }
    m_families.push_back({std::move(name), std::move(help), {}});
    return m_families.size() - 1;
}

void PrometheusExposition::sample(std::size_t family, const PrometheusLabels& labels,
                                  std::int64_t value)
{
    // at() throws std::out_of_range for an index that gauge() did not return, before anything is
    // written.
    Family& f = m_families.at(family);
    // Builds one line such as name{a="x",b="y"} 5; without labels the braces are left out. Names
    // go in unescaped, so they must already be valid in the format.
    f.samples += f.name;
    if (!labels.empty()) {
        f.samples += '{';
        for (std::size_t i = 0; i < labels.size(); ++i) {
            if (i > 0) {
                f.samples += ',';
            }
            f.samples += labels[i].first;
            f.samples += "=\"";
            f.samples += PrometheusLabelValue(labels[i].second);
            f.samples += '"';
        }
        f.samples += '}';
    }
    f.samples += ' ';
    f.samples += std::to_string(value);
    f.samples += '\n';
}

std::string PrometheusExposition::text() const
{
    std::string out;
    for (const Family& f : m_families) {
        if (f.samples.empty()) {
            continue;
        }
        // HELP text escapes only backslash and line feed; ours holds neither.
        out += "# HELP " + f.name + ' ' + f.help + '\n';
        out += "# TYPE " + f.name + " gauge\n";
        out += f.samples;
    }
    return out;
}

} // namespace tovalin
