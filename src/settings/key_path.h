// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovalin {

// A path of key names. Names are whole: a name may hold blanks, slashes and backslashes,
// so a drive's model text is always one key, never a nested one.
class KeyPath {
public:
    KeyPath() = default;
    explicit KeyPath(std::vector<std::string> names, bool absolute = true)
        : m_names(std::move(names)), m_absolute(absolute)
    {
    }

    // A path written with backslashes between names; a leading backslash makes it start
    // at the root, otherwise it is relative to the key open at the time.
    static KeyPath parse(std::string_view text);

    KeyPath child(std::string_view name) const;
    const std::vector<std::string>& names() const { return m_names; }
    bool absolute() const { return m_absolute; }
    bool empty() const { return m_names.empty(); }

    // For messages: names joined with backslashes, as the user knows the path.
    std::string text() const;

private:
    std::vector<std::string> m_names;
    bool m_absolute = true;
};

// A key name with '%' and a backslash written as %25 and %5C: a backslash separates keys in
// every store, so a model text that holds one stays one key, and no two names share a form.
std::string EscapedKeyName(std::string_view name);

// The form of an absolute path in the settings database: a backslash before each name, the
// names escaped (EscapedKeyName) and in UTF-8.
std::string StoredKeyPath(const std::vector<std::string>& latin1Names);
// The names back from a stored form; nothing when the text is not one StoredKeyPath makes.
std::optional<std::vector<std::string>> ParseStoredKeyPath(std::string_view stored);

} // namespace tovalin
