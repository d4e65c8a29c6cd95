// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A LOG SENSE answer taken apart once, for every page decoder to build on: the 4-byte page
// header (page code, subpage, page length) and the page's parameters, each a 4-byte header
// (parameter code, control byte, length) and a value of that length.

#include "scsi_layout.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tovalin {

struct ScsiLogParameter {
    std::uint16_t code = 0;
    std::uint8_t control = 0;
    std::span<const std::uint8_t> value; // a view into the bytes the page was decoded from
};

struct ScsiLogPage {
    // The bytes after the header, as many as the page length says; a view into the answer.
    std::span<const std::uint8_t> body;
    // In page order; empty for a page read by ScsiLogPageBody.
    std::vector<ScsiLogParameter> parameters;
    // Why the answer was not decoded (body and parameters are then empty); empty when it was.
    std::string errorText;

    // The first parameter with `code`, or nothing: a drive leaves out what it does not count.
    const ScsiLogParameter* find(std::uint16_t code) const;
    // The counter in parameter `code` (ScsiLogCounter), or nothing when the page lacks it.
    std::optional<std::uint64_t> counter(std::uint16_t code) const;
};

// What a page longer than the answer that came (cut short by its allocation length) is.
enum class CutPage {
    Refused, // the page is not whole: nothing of it is taken
    Taken,   // the bytes that came are the body: a page whose fields come first in a fixed order
};

// The header checked against the page asked for (page code; subpage, which a page without the
// SPF bit has as 00h) and the page length against the bytes that came; bytes after the page are
// ignored. Never throws.
ScsiLogPage ScsiLogPageBody(std::span<const std::uint8_t> answer, ScsiLogPageCode page,
                            std::uint8_t subpage = 0, CutPage cut = CutPage::Refused);

// The same, with the body split into parameters; a parameter whose length runs past the end
// of the page refuses the whole page. Never throws.
ScsiLogPage DecodeScsiLogPage(std::span<const std::uint8_t> answer, ScsiLogPageCode page,
                              std::uint8_t subpage = 0);

// A counter parameter's value: an unsigned big-endian number as wide as the parameter (1 to
// 8 bytes); nothing for an empty or a wider one.
std::optional<std::uint64_t> ScsiLogCounter(const ScsiLogParameter& parameter);

// "0Dh", or "0Dh/01h" for a subpage.
std::string ScsiLogPageName(ScsiLogPageCode page, std::uint8_t subpage = 0);

} // namespace tovalin
