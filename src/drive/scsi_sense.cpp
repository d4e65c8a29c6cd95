// SPDX-License-Identifier: GPL-3.0-or-later
#include "scsi_sense.h"

#include "scsi_layout.h"

#include <algorithm>
#include <cstdio>

namespace tovalin {

namespace {

// Decodes sense data by its response code, which selects the fixed or the descriptor layout, and
// answers whether it means the drive lacks what was asked. Bytes too short for their layout, or
// with an unknown code, come back as a fresh ScsiSense holding just an error text, so no half-read
// field leaks out. The offsets below belong to the fixed format.
constexpr std::size_t kFixedSenseKey = 2;
constexpr std::size_t kFixedAdditionalLength = 7;
constexpr std::size_t kFixedAsc = 12;
constexpr std::size_t kFixedAscq = 13;

ScsiSense refused(std::string text)
{
    ScsiSense sense;
    sense.errorText = std::move(text);
    return sense;
}

} // namespace

ScsiSense DecodeScsiSense(std::span<const std::uint8_t> sense)
{
    if (sense.empty()) {
        return refused("No sense data came back");
    }
    // The top bit is not part of the code: F0h is read as 70h.
    const std::uint8_t responseCode = sense[0] & 0x7F;
    ScsiSense result;
    result.deferred = responseCode == 0x71 || responseCode == 0x73;
    if (responseCode == 0x72 || responseCode == 0x73) {
        if (sense.size() < 4) {
            return refused("Descriptor sense data of " + std::to_string(sense.size()) +
                           " bytes ends before its sense key and codes");
        }
        result.descriptorFormat = true;
        result.senseKey = sense[1] & 0x0F;
        result.asc = sense[2];
        result.ascq = sense[3];
        return result;
    }
    if (responseCode == 0x70 || responseCode == 0x71) {
        if (sense.size() <= kFixedSenseKey) {
            return refused("Fixed sense data of " + std::to_string(sense.size()) +
                           " bytes ends before its sense key");
        }
        result.senseKey = sense[kFixedSenseKey] & 0x0F;
        // The additional length says how much of the buffer the drive filled: bytes past it
        // are whatever the buffer held before.
        const std::size_t filled =
            sense.size() > kFixedAdditionalLength
                ? std::min(sense.size(), kFixedAdditionalLength + 1 + sense[kFixedAdditionalLength])
                : sense.size();
        // Both codes are taken or neither. An additional length of 10 gives 7 + 1 + 10 = 18 filled
        // bytes and both are read; 5 gives 13, which stops before the ASCQ, so both stay 0.
        if (filled > kFixedAscq) {
            result.asc = sense[kFixedAsc];
            result.ascq = sense[kFixedAscq];
        }
        return result;
    }
    char text[64];
    std::snprintf(text, sizeof text, "Sense data with the unknown response code %02Xh",
                  static_cast<unsigned>(responseCode));
    return refused(text);
}

bool IsNotSupportedByDrive(const ScsiSense& sense)
{
    // The qualifier must be 0 as well: 24h/00h matches, 24h/01h does not.
    return sense.errorText.empty() && sense.senseKey == kSenseKeyIllegalRequest &&
           sense.ascq == 0 &&
           (sense.asc == kAscInvalidFieldInCdb || sense.asc == kAscInvalidCommandOperationCode);
}

} // namespace tovalin
