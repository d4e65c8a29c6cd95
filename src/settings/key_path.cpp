#include "key_path.h"

namespace tovalin {

KeyPath KeyPath::parse(std::string_view text)
{
    const bool absolute = text.starts_with('\\');
    std::vector<std::string> names;
    std::size_t start = absolute ? 1 : 0;
    while (start < text.size()) {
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
    return m_absolute ? text : text.substr(text.empty() ? 0 : 1);
}

} // namespace tovalin
