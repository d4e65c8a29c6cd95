// SPDX-License-Identifier: GPL-3.0-or-later
// The decoders of a drive's own verdict and logs. Every ATA log decoder meets the input twice:
// as it is (mostly refused for its length or checksum) and as a 512-byte sector with its
// checksum made right, so that the fuzzer reaches the rings behind the checks. The NVMe error
// log decoder meets the input as it is; the log support reads it as IDENTIFY and SMART data.

#include "drive/ata_error_log.h"
#include "drive/ata_log_layout.h"
#include "drive/ata_log_support.h"
#include "drive/nvme_critical_warning.h"
#include "drive/nvme_error_log.h"
#include "drive/self_test_log.h"
#include "drive/self_test_texts.h"
#include "drive/smart_return_status.h"
#include "fuzz_check.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

using namespace tovalin;
using tovalin::fuzz::Require;

namespace {

// Holds what both self-test log decoders must keep to; ring is the number of descriptors in the
// layout that was decoded. A log may be empty without an error text, but not carry both an error
// text and entries.
void checkSelfTests(const SelfTestLog& log, std::size_t ring)
{
    Require(log.errorText.empty() || log.entries.empty(), "a refused sector has no entries");
    Require(log.entries.size() <= ring, "no more entries than the ring holds");
    for (const SelfTestEntry& entry : log.entries) {
        // Four bits hold 0 to 15, so 0xF reads as 150. The bound is what the field can hold, not
        // 100.
        Require(entry.remainingPercent >= 0 && entry.remainingPercent <= 150 &&
                    entry.remainingPercent % 10 == 0,
                "remaining is a nibble in tens of percent");
        // This holds in one direction only: a failed test may come without an address.
        Require(!entry.firstFailingLba || SelfTestFailed(entry.status),
                "a failing LBA only for a failed test");
        Require(!entry.typeText.empty() && !entry.statusText.empty(), "every entry is named");
    }
}

void checkErrors(const AtaErrorLog& log, std::size_t ring)
{
    Require(log.errorText.empty() || (log.entries.empty() && log.errorCount == 0),
            "a refused sector has no errors");
    Require(log.entries.size() <= ring, "no more entries than the ring holds");
    // Starting at 1 keeps i - 1 in range and lets an empty log or a single entry pass. The
    // comparison is strict, so two entries with one number break it.
    for (std::size_t i = 1; i < log.entries.size(); ++i) {
        Require(log.entries[i].number < log.entries[i - 1].number, "newest first");
    }
    for (const AtaErrorEntry& entry : log.entries) {
        Require(entry.lba < (std::uint64_t{1} << 48), "an LBA of at most 48 bits");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> input(data, size);

    // The vector starts as zeros, so a short input is padded, and a longer one is cut to the
    // sector.
    std::vector<std::uint8_t> sector(kAtaLogSectorSize);
    std::copy_n(data, std::min(size, sector.size()), sector.begin());
    unsigned sum = 0;
    for (std::size_t i = 0; i < kAtaLogChecksumOffset; ++i) {
        sum += sector[i];
    }
    // Makes the summed bytes and this one come to 0 modulo 256: a sum ending in 0x34 gets 0xCC. A
    // sum ending in 0x00 gives 0x100, which the cast brings to 0.
    sector[kAtaLogChecksumOffset] = static_cast<std::uint8_t>(0x100 - (sum & 0xFF));

    for (const std::span<const std::uint8_t> bytes :
         {input, std::span<const std::uint8_t>(sector)}) {
        checkSelfTests(DecodeSelfTestLog(bytes), SelfTestLogLayout::kDescriptors);
        checkSelfTests(DecodeExtSelfTestLog(bytes), ExtSelfTestLogLayout::kDescriptors);
        checkErrors(DecodeSummaryErrorLog(bytes), SummaryErrorLogLayout::kStructures);
        checkErrors(DecodeExtErrorLog(bytes), ExtErrorLogLayout::kStructures);
    }
    // Only the checksum complaint is ruled out; the sector may still be refused for something
    // else.
    Require(DecodeSelfTestLog(sector).errorText.find("checksum") == std::string::npos,
            "a sealed sector passes its checksum");

    const NvmeErrorLog errors = DecodeNvmeErrorLog(input);
    // An empty input counts as zero whole entries, so it must decode without an error.
    Require(errors.errorText.empty() == (size % NvmeErrorEntryLayout::kSize == 0),
            "only an incomplete entry is refused");
    // An upper bound only, since entries with an error count of 0 must not be listed.
    Require(errors.entries.size() <= size / NvmeErrorEntryLayout::kSize, "one entry per 64 bytes");
    for (const NvmeErrorEntry& entry : errors.entries) {
        Require(entry.errorCount != 0 && entry.status < 0x8000, "a used entry, a 15-bit status");
    }

    // An odd size gives the extra byte to the second half: 5 bytes split into 2 and 3.
    const std::size_t half = size / 2;
    AtaLogSupportOf(input.first(half), input.subspan(half));

    if (size >= 2) {
        AtaRegisters answer;
        answer.lbaMid = data[0];
        answer.lbaHigh = data[1];
        SmartReturnStatusVerdict(answer);
    }
    if (size >= 1) {
        const NvmeWarningVerdict verdict = NvmeCriticalWarningVerdict(data[0]);
        // Holds for all 256 values, so a bit without a meaning of its own still needs a reason.
        Require(verdict.reasons.empty() == (data[0] == 0), "a reason for every set byte");
        Require((verdict.verdict == DriveVerdict::Passed) == (data[0] == 0),
                "failing exactly when a bit is set");
    }
    return 0;
}
