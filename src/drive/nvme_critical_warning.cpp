// SPDX-License-Identifier: GPL-3.0-or-later
#include "nvme_critical_warning.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

namespace tovalin {

namespace {

// One per bit, from bit 0; the bits above them are reserved.
constexpr std::array<std::string_view, 6> kNamedWarnings{
    "available spare has fallen below threshold",
    "temperature is above or below threshold",
    "NVM subsystem reliability has been degraded",
    "media has been placed in read only mode",
    "volatile memory backup device has failed",
    "persistent memory region has become read-only or unreliable",
};
// Follows the table's size: six texts give (1 << 6) - 1 = 0x3F. Adding a text for bit 6 would thus
// take that bit out of the unknown ones.
constexpr std::uint8_t kNamedBits = (1u << kNamedWarnings.size()) - 1;

} // namespace

NvmeWarningVerdict NvmeCriticalWarningVerdict(std::uint8_t criticalWarning)
{
    NvmeWarningVerdict result;
    if (criticalWarning == 0) {
        return result;
    }
    // Set before the bits are looked at, so a byte with only reserved bits fails the drive too.
    result.verdict = DriveVerdict::Failing;
    for (std::size_t bit = 0; bit < kNamedWarnings.size(); ++bit) {
        if (criticalWarning & (1u << bit)) {
            result.reasons.emplace_back(kNamedWarnings[bit]);
        }
    }
    // The complement is computed as an int with its high bits set, hence the mask to one byte. A
    // warning of 0xC1 gives the text of bit 0 and then one reason with 0xc0.
    if (const unsigned other = criticalWarning & ~kNamedBits & 0xFFu; other != 0) {
        char text[48];
        std::snprintf(text, sizeof text, "unknown critical warning(s) (0x%02x)", other);
        result.reasons.emplace_back(text);
    }
    return result;
}

NvmeWarningVerdict NvmeCriticalWarningVerdict(std::span<const std::uint8_t, kNvmeSmartLogSize> log)
{
    return NvmeCriticalWarningVerdict(log[NvmeSmartLogLayout::kCriticalWarning]);
}

bool VerdictIsAnAttribute(const TSmartResult& result)
{
    // Clamping keeps the end iterator inside the array, and names beyond the filled slots are not
    // searched.
    const int count = std::clamp(result.AttributeCount, 0, kSmartSlots);
    return std::find(result.AttrName.begin(), result.AttrName.begin() + count,
                     kNvmeCriticalWarningName) != result.AttrName.begin() + count;
}

} // namespace tovalin
