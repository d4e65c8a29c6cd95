// SPDX-License-Identifier: GPL-3.0-or-later
#include "scsi_supported_pages.h"

#include "scsi_log_page.h"

#include <algorithm>

namespace tovalin {

namespace {
// Two decoders turn a drive's answer into the same flat list of page and subpage pairs, which
// has() then searches from front to back. Both take the payload from ScsiLogPageBody, pass on its
// error text and mask each page code with kPageCodeBits. The plain list stores subpage 0, so has()
// with its default subpage works on either result.
constexpr std::uint8_t kPageCodeBits = 0x3F;
} // namespace

bool ScsiSupportedLogPages::has(ScsiLogPageCode page, std::uint8_t subpage) const
{
    const ScsiLogPageId wanted{static_cast<std::uint8_t>(page), subpage};
    return std::find(pages.begin(), pages.end(), wanted) != pages.end();
}

ScsiSupportedLogPages DecodeScsiSupportedLogPages(std::span<const std::uint8_t> answer)
{
    ScsiSupportedLogPages result;
    const ScsiLogPage decoded = ScsiLogPageBody(answer, ScsiLogPageCode::SupportedPages);
    result.errorText = decoded.errorText;
    // Each byte is one entry: 4Dh, for example, is masked to 0Dh and stored with subpage 0.
    for (const std::uint8_t code : decoded.body) {
        result.pages.push_back({static_cast<std::uint8_t>(code & kPageCodeBits), 0});
    }
    return result;
}

ScsiSupportedLogPages DecodeScsiSupportedLogSubpages(std::span<const std::uint8_t> answer)
{
    ScsiSupportedLogPages result;
    const ScsiLogPage decoded =
        ScsiLogPageBody(answer, ScsiLogPageCode::SupportedPages, kAllSubpages);
    if (!decoded.errorText.empty()) {
        result.errorText = decoded.errorText;
        return result;
    }
    // Entries are two bytes wide, so with an odd length the last body[at + 1] would lie past the
    // end.
    if (decoded.body.size() % 2 != 0) {
        result.errorText = "Log page 00h/FFh is " + std::to_string(decoded.body.size()) +
                           " bytes long, not a whole number of page and subpage pairs";
        return result;
    }
    // Bytes 4Dh 01h become page 0Dh, subpage 01h; the subpage byte is kept whole.
    for (std::size_t at = 0; at < decoded.body.size(); at += 2) {
        result.pages.push_back(
            {static_cast<std::uint8_t>(decoded.body[at] & kPageCodeBits), decoded.body[at + 1]});
    }
    return result;
}

} // namespace tovalin
