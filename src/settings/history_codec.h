// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How a drive's hourly sample of attributes is kept small: a full row lists every attribute,
// and the rows after it list only the attributes that changed, each raw value as its
// difference from the one before. Most attributes stand still from hour to hour, and the few
// that move (hours, temperature, data written) move a little, so a row takes a few bytes.
//
// One attribute is: id, normalised value, worst value, raw value (or its change), each a
// variable-length whole number (7 bits a byte, low bits first; signed ones zigzag-coded).

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tovalin {

struct AttributeSample {
    std::int32_t id = 0;
    std::int32_t value = 0;
    std::int32_t worst = 0;
    std::int64_t raw = 0;

    bool operator==(const AttributeSample&) const = default;
};

// A stored row that cannot be read back: cut short, or an entry that makes no sense.
class HistoryDataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether `now` can be stored as the changes from `before`: the same attributes, in the same
// order.
bool SameAttributes(const std::vector<AttributeSample>& before,
                    const std::vector<AttributeSample>& now);

// Every attribute of `now`.
std::string EncodeFullRow(const std::vector<AttributeSample>& now);
// The attributes of `now` that differ from `before`; both have the same attributes.
std::string EncodeChangeRow(const std::vector<AttributeSample>& before,
                            const std::vector<AttributeSample>& now);

// Applies a stored row to `state`: a full row replaces it, a change row changes the
// attributes it names. Throws HistoryDataError for a damaged row, leaving `state` as it was.
void ApplyRow(std::string_view row, bool full, std::vector<AttributeSample>& state);

} // namespace tovalin
