// SPDX-License-Identifier: GPL-3.0-or-later
// The settings' key paths: the text form users see, and the stored form in the database. Any
// names (split from the input at zero bytes) go to the stored form and back unchanged; any
// stored text that reads as names is exactly the form those names are stored as, so two
// different paths can never share one key.

#include "fuzz_check.h"
#include "settings/key_path.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using namespace tovalin;
using tovalin::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const auto names = ParseStoredKeyPath(text);
    if (names) {
        Require(StoredKeyPath(*names) == text, "a stored path reads in one way only");
    }

    std::vector<std::string> split;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\0', start), text.size());
        split.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    const auto back = ParseStoredKeyPath(StoredKeyPath(split));
    Require(back && *back == split, "names go to the stored form and back");

    const KeyPath parsed = KeyPath::parse(text);
    for (const std::string& name : parsed.names()) {
        Require(!name.empty() && name.find('\\') == std::string::npos, "a parsed name is whole");
    }
    Require(KeyPath::parse(parsed.text()).names() == parsed.names(), "a path's text reads back");
    return 0;
}
