// SPDX-License-Identifier: GPL-3.0-or-later
// The JSON the command-line tool prints. Any single-byte texts (split from the input at every
// 0xFF byte), written as keys and values of nested objects and arrays beside numbers, make a
// document that a JSON parser reads back to the same texts and numbers.

#include "drive/latin1.h"
#include "fuzz_check.h"
#include "json_writer.h"

#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

using namespace tovalin;
using tovalin::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> texts;
    for (std::size_t start = 0; start <= input.size();) {
        const std::size_t end = std::min(input.find('\xff', start), input.size());
        texts.emplace_back(input.substr(start, end - start));
        start = end + 1;
    }

    // [ {"text": text, "inner": [text, number]}, ... ] with each text also a key of its own.
    JsonWriter writer;
    writer.beginArray();
    for (const std::string& text : texts) {
        std::int64_t number = 0;
        std::memcpy(&number, text.data(), std::min(text.size(), sizeof number));
        writer.beginObject();
        writer.key("text");
        writer.value(text);
        writer.key(text);
        writer.value(number);
        writer.key("inner");
        writer.beginArray();
        writer.value(text);
        writer.value(text.size() % 2 == 0);
        writer.beginObject();
        writer.endObject();
        writer.endArray();
        writer.endObject();
    }
    writer.endArray();

    const auto document = nlohmann::json::parse(writer.text(), nullptr, false);
    Require(!document.is_discarded() && document.is_array() && document.size() == texts.size(),
            "the writer's text is JSON");
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const auto& object = document[i];
        const std::string utf8 = Latin1ToUtf8(texts[i]);
        std::int64_t number = 0;
        std::memcpy(&number, texts[i].data(), std::min(texts[i].size(), sizeof number));
        Require(object["inner"][0] == utf8, "a value reads back");
        Require(object["inner"][1] == (texts[i].size() % 2 == 0), "a flag reads back");
        if (utf8 != "text" && utf8 != "inner") {
            Require(object["text"] == utf8, "a value reads back");
            Require(object.contains(utf8) && object[utf8] == number,
                    "a key and a number read back");
        }
    }
    return 0;
}
