// SPDX-License-Identifier: GPL-3.0-or-later
#include "scsi_self_test_results.h"

#include "big_endian_reader.h"
#include "scsi_log_page.h"

#include <algorithm>
#include <cstdio>

namespace tovalin {

namespace {

// Decodes the self-test log page into entries and turns those into the words and status bytes of
// the common self-test log. DecodeScsiSelfTestResults filters the page's parameters by code,
// length and content before readEntry picks the fields out by the offsets below. SelfTestLogOf
// then maps the entries one to one, in the same order, through the two text functions. A page that
// fails to decode travels the same way, as an error text with no entries.
struct SelfTestEntryLayout {
    static constexpr std::size_t kCodeAndResult = 0; // code in bits 7:5, result in 3:0
    static constexpr std::size_t kSegment = 1;
    static constexpr std::size_t kPowerOnHours = 2;
    static constexpr std::size_t kFirstFailingLba = 4;
    static constexpr std::size_t kSenseKey = 12;
    static constexpr std::size_t kAsc = 13;
    static constexpr std::size_t kAscq = 14;
    static constexpr std::size_t kSize = 16;
};
// The address is read as eight bytes, so it must end where the sense key begins: 4 + 8 = 12.
static_assert(SelfTestEntryLayout::kFirstFailingLba + 8 == SelfTestEntryLayout::kSenseKey);

constexpr std::uint16_t kFirstEntry = 0x0001;
constexpr std::uint16_t kLastEntry = 0x0014;
constexpr std::uint64_t kNoLba = ~std::uint64_t{0};
constexpr std::uint8_t kPassed = 0x0;
constexpr std::uint8_t kInProgress = 0xF;

// The caller must have checked that the value holds at least 16 bytes; the highest offset read
// here is 14.
ScsiSelfTestEntry readEntry(const ScsiLogParameter& parameter)
{
    using L = SelfTestEntryLayout;
    const BigEndianReader in(parameter.value);
    ScsiSelfTestEntry entry;
    entry.parameterCode = parameter.code;
    // Both codes share one byte: 47h is test 2 (47h >> 5) with result 7 (47h & 0Fh). Bit 4 belongs
    // to neither and is lost.
    entry.testCode = in.u8(L::kCodeAndResult) >> 5;
    entry.result = in.u8(L::kCodeAndResult) & 0x0F;
    entry.segment = in.u8(L::kSegment);
    entry.powerOnHours = in.u16(L::kPowerOnHours);
    // Aborted and reserved results count as ended too, so they keep an address if the drive gave
    // one. An address of 0 is kept as a real block.
    const bool ended = entry.result != kPassed && entry.result != kInProgress;
    if (const std::uint64_t lba = in.u64(L::kFirstFailingLba); ended && lba != kNoLba) {
        entry.firstFailingLba = lba;
    }
    entry.senseKey = in.u8(L::kSenseKey) & 0x0F;
    entry.asc = in.u8(L::kAsc);
    entry.ascq = in.u8(L::kAscq);
    return entry;
}

} // namespace

ScsiSelfTestResults DecodeScsiSelfTestResults(std::span<const std::uint8_t> page)
{
    ScsiSelfTestResults result;
    const ScsiLogPage decoded = DecodeScsiLogPage(page, ScsiLogPageCode::SelfTestResults);
    if (!decoded.errorText.empty()) {
        result.errorText = decoded.errorText;
        return result;
    }
    for (const ScsiLogParameter& parameter : decoded.parameters) {
        if (parameter.code < kFirstEntry || parameter.code > kLastEntry) {
            continue;
        }
        if (parameter.value.size() < SelfTestEntryLayout::kSize) {
            char text[96];
            std::snprintf(text, sizeof text, "Self-test entry %04Xh is %zu bytes long, not 16",
                          static_cast<unsigned>(parameter.code), parameter.value.size());
            // Entries read before the short one are thrown away, so a caller never sees a partial
            // list beside an error text.
            result.entries.clear();
            result.errorText = text;
            return result;
        }
        // A longer value is accepted, but only its first 16 bytes decide whether the entry is
        // unused.
        const auto entry = parameter.value.first(SelfTestEntryLayout::kSize);
        if (std::all_of(entry.begin(), entry.end(), [](std::uint8_t byte) { return byte == 0; })) {
            continue;
        }
        result.entries.push_back(readEntry(parameter));
    }
    return result;
}

// Aborted (1, 2), running (Fh) and reserved results are not failures.
bool ScsiSelfTestFailed(std::uint8_t result)
{
    return result >= 3 && result <= 7;
}

std::string ScsiSelfTestCodeText(std::uint8_t testCode)
{
    switch (testCode) {
    case 0:
        return "Default";
    case 1:
        return "Background short";
    case 2:
        return "Background long";
    case 4:
        return "Abort background";
    case 5:
        return "Foreground short";
    case 6:
        return "Foreground long";
    default:
        // to_string promotes the byte to int, so code 7 reads "Reserved(7)" and not a control
        // character.
        return "Reserved(" + std::to_string(testCode) + ")";
    }
}

// Takes the whole entry and not just the result, because result 7 also names the segment.
std::string ScsiSelfTestResultText(const ScsiSelfTestEntry& entry)
{
    switch (entry.result) {
    case 0:
        return "Completed";
    case 1:
        return "Aborted (by user command)";
    case 2:
        return "Aborted (device reset ?)";
    case 3:
        return "Unknown error, incomplete";
    case 4:
        return "Completed, segment failed";
    case 5:
        return "Failed in first segment";
    case 6:
        return "Failed in second segment";
    case 7:
        return "Failed in segment " + std::to_string(entry.segment);
    case kInProgress:
        return "Self test in progress ...";
    default:
        return "Reserved(" + std::to_string(entry.result) + ")";
    }
}

// Copies the error text as well, so an undecoded page gives a log with a reason and no entries.
SelfTestLog SelfTestLogOf(const ScsiSelfTestResults& results)
{
    SelfTestLog log;
    log.errorText = results.errorText;
    for (const ScsiSelfTestEntry& entry : results.entries) {
        SelfTestEntry shown;
        shown.type = entry.testCode;
        shown.typeText = ScsiSelfTestCodeText(entry.testCode);
        // A reserved result (8 to Eh) becomes 9h, which no ATA drive uses either: neither passed
        // nor failed.
        const bool known = entry.result <= 7 || entry.result == kInProgress;
        // The low nibble stays 0: result 7 gives 70h, Fh gives F0h, and a reserved Ah gives 90h.
        // The text below is still made from the original result.
        shown.status = static_cast<std::uint8_t>((known ? entry.result : 0x9) << 4);
        shown.statusText = ScsiSelfTestResultText(entry);
        shown.lifetimeHours = entry.powerOnHours;
        shown.firstFailingLba = entry.firstFailingLba;
        log.entries.push_back(shown);
    }
    return log;
}

} // namespace tovalin
