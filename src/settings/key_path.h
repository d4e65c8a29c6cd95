#pragma once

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

} // namespace tovalin
