// SPDX-License-Identifier: GPL-3.0-or-later
#include "ata_log_support.h"

#include "ata_log_layout.h"

#include <cstddef>

namespace tovalin {

namespace {

// Works out which logs a drive keeps from a few IDENTIFY words and two bytes of SMART data. The
// readers give 0 past the end of their buffer, so short or empty data withdraws a claim instead of
// failing. AtaLogSupportOf then lets a command set word speak only when its validity bits are
// right, and lets the SMART error logging bit stand in for either SMART log.
constexpr int kMajorVersionWord = 80;
constexpr int kCommandSetSupportWord = 84; // command set/feature supported extension
constexpr int kCommandSetDefaultWord = 87; // command set/feature default

constexpr unsigned kErrorLoggingBit = 0;
constexpr unsigned kSelfTestBit = 1;
constexpr unsigned kGeneralPurposeLoggingBit = 5;

// A word of IDENTIFY; 0 past the end of a short buffer (nothing is then claimed).
std::uint16_t word(std::span<const std::uint8_t> identify, int index)
{
    const std::size_t at = 2 * static_cast<std::size_t>(index);
    // Both bytes must be present: word 84 is bytes 168 and 169, so a buffer of 169 bytes yields 0.
    if (at + 1 >= identify.size()) {
        return 0;
    }
    return static_cast<std::uint16_t>(identify[at] | identify[at + 1] << 8);
}

std::uint8_t byteAt(std::span<const std::uint8_t> sector, std::size_t offset)
{
    return offset < sector.size() ? sector[offset] : 0;
}

// Bits 15:14 of 01b say that the rest of the word means what the standard says.
bool holdsValidBits(std::uint16_t value)
{
    // 4020h passes, while 0000h and FFFFh do not.
    return (value >> 14) == 0x1;
}

bool bit(std::uint16_t value, unsigned index)
{
    return (value >> index) & 1u;
}

} // namespace

AtaLogSupport AtaLogSupportOf(std::span<const std::uint8_t> identify,
                              std::span<const std::uint8_t> smartData)
{
    const std::uint16_t support = word(identify, kCommandSetSupportWord);
    const std::uint16_t defaults = word(identify, kCommandSetDefaultWord);
    const std::uint16_t major = word(identify, kMajorVersionWord);
    const bool ata6Or7 = bit(major, 6) || bit(major, 7);
    const auto either = [&](unsigned index) {
        // Here either word is enough, unlike general-purpose logging below, where word 84 decides
        // alone once it is valid: 4000h there means no, even if word 87 holds 4020h.
        return ata6Or7 && ((holdsValidBits(support) && bit(support, index)) ||
                           (holdsValidBits(defaults) && bit(defaults, index)));
    };
    const bool errorLogging = byteAt(smartData, SmartCapabilityLayout::kErrorLogCapability) & 0x01;

    AtaLogSupport result;
    if (holdsValidBits(support)) {
        result.generalPurposeLogging = bit(support, kGeneralPurposeLoggingBit);
    } else if (holdsValidBits(defaults)) {
        result.generalPurposeLogging = bit(defaults, kGeneralPurposeLoggingBit);
    }
    result.errorLog = either(kErrorLoggingBit) || errorLogging;
    result.selfTestLog = either(kSelfTestBit) || errorLogging;
    result.selfTest = byteAt(smartData, SmartCapabilityLayout::kOfflineCapability) & 0x10;
    return result;
}

} // namespace tovalin
