// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Prometheus text exposition format (version 0.0.4), as node_exporter's textfile collector
// reads it: every metric family once, with its HELP and TYPE lines, and all its samples
// together below them.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovalin {

// A label value as the format wants it: UTF-8 with backslash, double quote and line feed
// escaped. Other control characters are legal in a label value and stay as they are.
std::string PrometheusLabelValue(std::string_view utf8Text);

// Bytes that are UTF-8 already stay as they are (file names usually are); any others are taken
// as Latin-1, so every byte still shows and the exposition stays valid UTF-8.
std::string Utf8OrLatin1(std::string_view bytes);

using PrometheusLabels = std::vector<std::pair<std::string_view, std::string>>;

class PrometheusExposition {
public:
    // Declares a gauge family, or finds the one of that name declared before; families are
    // written in the order they were first declared. Returns its index for sample().
    std::size_t gauge(std::string name, std::string help);

    // One sample of family `family`; label values are UTF-8 texts, escaped here.
    void sample(std::size_t family, const PrometheusLabels& labels, std::int64_t value);

    // The whole exposition; families without samples are left out.
    std::string text() const;

private:
    struct Family {
        std::string name;
        std::string help;
        std::string samples;
    };
    std::vector<Family> m_families;
};

} // namespace tovalin
