// SPDX-License-Identifier: GPL-3.0-or-later
#include "nvme_self_test_log.h"

#include "byte_reader.h"

#include <array>

namespace tovalin {

namespace {

// Turns the raw self-test log page into a running state and a list of entries. The decoder reads
// the first two bytes for the current test, then walks the fixed slots in page order, skips the
// unused ones and splits each status byte into a test code and a result. Each half is kept as a
// number and also turned into text, and `NvmeSelfTestFailed` decides whether a failing address may
// be looked at.
constexpr std::size_t kFirstResult = 4;
constexpr std::size_t kResultSize = 28;
constexpr int kResults = 20;
constexpr std::uint8_t kUnusedEntry = 0xF;
constexpr std::uint8_t kFailingLbaValid = 0x02;

std::string ResultText(std::uint8_t result)
{
    static constexpr std::array<const char*, 10> kTexts{
        "Completed without error",           "Aborted: Self-test command",
        "Aborted: Controller Reset",         "Aborted: Namespace removed",
        "Aborted: Format NVM command",       "Fatal or unknown test error",
        "Completed: unknown failed segment", "Completed: failed segments",
        "Aborted: unknown reason",           "Aborted: Sanitize operation",
    };
    // The result indexes the table directly, so the order of the texts is the order of the codes;
    // the size test keeps values from 10 up out of the array.
    return result < kTexts.size() ? kTexts[result]
                                  : "Unknown result (0x" + std::to_string(result) + ")";
}

std::string CodeText(std::uint8_t code)
{
    switch (code) {
    case 0x1:
        return "Short";
    case 0x2:
        return "Extended";
    case 0xE:
        return "Vendor specific";
    default:
        return "Reserved (0x" + std::to_string(code) + ")";
    }
}

} // namespace

NvmeSelfTestLog DecodeNvmeSelfTestLog(std::span<const std::uint8_t, kNvmeSelfTestLogSize> page)
{
    const ByteReader in(page);
    NvmeSelfTestLog log;
    const std::uint8_t current = in.u8(0) & 0x0F;
    log.running = current != 0;
    // Seven bits can hold up to 127, so the value is capped at 100. With no test running the byte
    // is ignored and the percentage is 0.
    log.completionPercent = log.running ? std::min(100, in.u8(1) & 0x7F) : 0;
    for (int i = 0; i < kResults; ++i) {
        // The last slot, i = 19, starts at 4 + 19 * 28 = 536 and ends at 564, exactly the page
        // size.
        const std::size_t at = kFirstResult + static_cast<std::size_t>(i) * kResultSize;
        const std::uint8_t status = in.u8(at);
        const std::uint8_t result = status & 0x0F;
        // An unused slot is skipped without ending the walk, so a used slot after it is still
        // found.
        if (result == kUnusedEntry) {
            continue;
        }
        SelfTestEntry entry;
        // A status byte of 0x27 splits into type 2, "Extended", and result 7, "Completed: failed
        // segments".
        entry.type = static_cast<std::uint8_t>(status >> 4);
        entry.typeText = CodeText(entry.type);
        entry.status = result;
        entry.statusText = ResultText(result);
        const std::uint64_t hours = in.unsignedNumber(at + 4, 8);
        // The log counts hours in 64 bits and the entry in 32; a larger count stays at the maximum
        // instead of wrapping to a small one.
        entry.lifetimeHours =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(hours, UINT32_MAX));
        // The address is taken only from a failed test whose valid flag is set; otherwise the
        // field keeps its default and the bytes are not trusted.
        if (NvmeSelfTestFailed(result) && (in.u8(at + 2) & kFailingLbaValid) != 0) {
            entry.firstFailingLba = in.unsignedNumber(at + 16, 8);
        }
        log.entries.push_back(std::move(entry));
    }
    return log;
}

bool NvmeSelfTestFailed(std::uint8_t result)
{
    return result >= 0x5 && result <= 0x7;
}

} // namespace tovalin
