// SPDX-License-Identifier: GPL-3.0-or-later
#include "json_writer.h"

#include "drive/latin1.h"

#include <cstdio>

namespace tovalin {

// Appends JSON to m_text as the calls come in, so no tree is kept. Commas and line breaks are
// decided in beforeValue() from two pieces of state: the stack of open containers and the flag
// that a key was just written. Begin and end calls must be paired, since close() takes the top of
// that stack.
void JsonWriter::newLine()
{
    m_text += '\n';
    m_text.append(2 * m_hasElements.size(), ' ');
}

void JsonWriter::beforeValue()
{
    // The value belongs on its key's line, and the key has already written any comma and line
    // break.
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_hasElements.empty()) {
        if (m_hasElements.back()) {
            m_text += ',';
        }
        m_hasElements.back() = true;
        newLine();
    }
}

void JsonWriter::beginObject()
{
    beforeValue();
    m_text += '{';
    m_hasElements.push_back(false);
}

void JsonWriter::endObject()
{
    close('}');
}

void JsonWriter::close(char bracket)
{
    // The entry is popped before newLine(), so the bracket is indented like the line that opened
    // the container. An empty container closes at once, as {} or [].
    const bool hadElements = m_hasElements.back();
    m_hasElements.pop_back();
    if (hadElements) {
        newLine();
    }
    m_text += bracket;
}

void JsonWriter::beginArray()
{
    beforeValue();
    m_text += '[';
    m_hasElements.push_back(false);
}

void JsonWriter::endArray()
{
    close(']');
}

void JsonWriter::key(std::string_view name)
{
    // In an object the key counts as the element, so a second key brings the comma that ends the
    // first pair.
    beforeValue();
    writeString(name);
    m_text += ": ";
    m_afterKey = true;
}

void JsonWriter::value(std::string_view latin1Text)
{
    beforeValue();
    writeString(latin1Text);
}

void JsonWriter::value(std::int64_t number)
{
    beforeValue();
    m_text += std::to_string(number);
}

void JsonWriter::value(bool flag)
{
    beforeValue();
    m_text += flag ? "true" : "false";
}

void JsonWriter::writeString(std::string_view latin1Text)
{
    m_text += '"';
    for (const char c : latin1Text) {
        // Where char is signed, byte e9 would be -23 and pass for a control character below.
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
        case '"':
            m_text += "\\\"";
            break;
        case '\\':
            m_text += "\\\\";
            break;
        case '\n':
            m_text += "\\n";
            break;
        case '\r':
            m_text += "\\r";
            break;
        case '\t':
            m_text += "\\t";
            break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                m_text += escaped;
            } else {
                // Byte e9, for example, is written as the two UTF-8 bytes c3 a9.
                m_text += Latin1ToUtf8(std::string_view(&c, 1));
            }
        }
    }
    m_text += '"';
}

} // namespace tovalin
