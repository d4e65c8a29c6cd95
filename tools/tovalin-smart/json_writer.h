// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tovalin {

// Writes one JSON document, indented two blanks a level. Texts are single-byte
// (Latin-1): every byte is kept, bytes above 0x7F become the character of that code,
// and control characters are escaped.
class JsonWriter {
public:
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(std::string_view name);
    void value(std::string_view latin1Text);
    void value(const char* latin1Text) { value(std::string_view(latin1Text)); }
    void value(std::int64_t number);
    void value(bool flag);

    const std::string& text() const { return m_text; }

private:
    void beforeValue();
    void close(char bracket);
    void newLine();
    void writeString(std::string_view latin1Text);

    std::string m_text;
    // One entry per open container: whether it holds an element yet.
    std::vector<bool> m_hasElements;
    bool m_afterKey = false;
};

} // namespace tovalin
