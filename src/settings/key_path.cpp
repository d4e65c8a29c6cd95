// SPDX-License-Identifier: GPL-3.0-or-later
#include "key_path.h"

#include "drive/latin1.h"

namespace tovalin {

// Splits and joins key paths separated by backslashes, and turns lists of Latin-1 names into a
// stored UTF-8 text and back. In the stored text a backslash precedes each name, and those inside
// names are escaped, so ParseStoredKeyPath can split first and unescape each piece afterwards.
// KeyPath's own parse and text do no escaping.
KeyPath KeyPath::parse(std::string_view text)
{
    const bool absolute = text.starts_with('\\');
    std::vector<std::string> names;
    std::size_t start = absolute ? 1 : 0;
    while (start < text.size()) {
        // The last name has no backslash after it; its end is then the text's size, which also
        // ends the loop. Empty pieces are skipped, so doubled or trailing backslashes add no
        // names.
        const std::size_t end = std::min(text.find('\\', start), text.size());
        if (end > start) {
            names.emplace_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return KeyPath(std::move(names), absolute);
}

KeyPath KeyPath::child(std::string_view name) const
{
    KeyPath path = *this;
    path.m_names.emplace_back(name);
    return path;
}

std::string KeyPath::text() const
{
    std::string text;
    for (const auto& name : m_names) {
        text += '\\';
        text += name;
    }
    // A relative path loses its leading backslash; substr(1) on an empty text would throw.
    return m_absolute ? text : text.substr(text.empty() ? 0 : 1);
}

std::string EscapedKeyName(std::string_view name)
{
    std::string escaped;
    for (const char c : name) {
        if (c == '%') {
            // The escape sign needs escaping too: a name that really contains %5C is stored as
            // %255C and does not come back as a backslash.
            escaped += "%25";
        } else if (c == '\\') {
            escaped += "%5C";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

std::string StoredKeyPath(const std::vector<std::string>& latin1Names)
{
    std::string stored;
    for (const auto& name : latin1Names) {
        stored += '\\';
        stored += Latin1ToUtf8(EscapedKeyName(name));
    }
    return stored;
}

std::optional<std::vector<std::string>> ParseStoredKeyPath(std::string_view stored)
{
    std::vector<std::string> names;
    std::size_t at = 0;
    while (at < stored.size()) {
        if (stored[at] != '\\') {
            return std::nullopt;
        }
        // Unlike KeyPath::parse, this keeps an empty piece as an empty name, so the list comes
        // back with as many names as were stored.
        const std::size_t end = std::min(stored.find('\\', at + 1), stored.size());
        const std::string_view escaped = stored.substr(at + 1, end - at - 1);
        std::string utf8;
        for (std::size_t i = 0; i < escaped.size(); ++i) {
            if (escaped[i] != '%') {
                utf8 += escaped[i];
            } else if (escaped.substr(i, 3) == "%25") {
                utf8 += '%';
                // The loop's own step passes the third character of the escape.
                i += 2;
            } else if (escaped.substr(i, 3) == "%5C") {
                utf8 += '\\';
                i += 2;
            } else {
                return std::nullopt;
            }
        }
        std::string name = Utf8ToLatin1(utf8);
        if (Latin1ToUtf8(name) != utf8) {
            return std::nullopt; // not UTF-8 of Latin-1 characters
        }
        names.push_back(std::move(name));
        at = end;
    }
    return names;
}

} // namespace tovalin
