// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Which log pages a SAS/SCSI disk has: the Supported Log Pages page (00h) and its list of
// pages with their subpages (00h/FFh). A page not listed is not asked for.

#include "scsi_layout.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tovalin {

struct ScsiLogPageId {
    std::uint8_t page = 0;
    std::uint8_t subpage = 0;

    bool operator==(const ScsiLogPageId&) const = default;
};

struct ScsiSupportedLogPages {
    std::vector<ScsiLogPageId> pages; // in the drive's order
    std::string errorText;            // why the page was not decoded; empty when it was

    bool has(ScsiLogPageCode page, std::uint8_t subpage = 0) const;
};

// Page 00h: one page code a byte, every subpage 00h. Never throws.
ScsiSupportedLogPages DecodeScsiSupportedLogPages(std::span<const std::uint8_t> answer);

// Page 00h/FFh: a page code and a subpage code a pair; an odd byte at the end is refused.
// Never throws.
ScsiSupportedLogPages DecodeScsiSupportedLogSubpages(std::span<const std::uint8_t> answer);

} // namespace tovalin
