// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An NVMe controller's record of the commands it failed: the Error Information log (01h).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tovalin {

struct NvmeErrorEntry {
    std::uint64_t errorCount = 0; // the error's number over the controller's life
    std::uint16_t submissionQueueId = 0;
    std::uint16_t commandId = 0;
    // The status of the failed command as a completion reports it, the phase tag shifted out:
    // bits 7:0 the status code, 10:8 the status code type, 13 "more", 14 "do not retry".
    std::uint16_t status = 0;
    std::uint8_t statusCodeType = 0; // 0 generic, 1 command specific, 2 media and data integrity
    std::uint8_t statusCode = 0;
    bool more = false;                        // more status in the controller's own logs
    bool doNotRetry = false;                  // the same command would fail again
    std::uint16_t parameterErrorLocation = 0; // FFFFh when not told
    std::uint64_t lba = 0;
    std::uint32_t namespaceId = 0;
    std::uint8_t vendorSpecific = 0; // the vendor log page that has more, 0 when none

    bool operator==(const NvmeErrorEntry&) const = default;
};

struct NvmeErrorLog {
    // In log order (newest first); entries with an error count of 0 are empty and left out.
    std::vector<NvmeErrorEntry> entries;
    // Why the log was not decoded (entries is then empty); empty when it was.
    std::string errorText;
};

// Any whole number of 64-byte entries, none included; another length is an error. Never
// throws.
NvmeErrorLog DecodeNvmeErrorLog(std::span<const std::uint8_t> log);

} // namespace tovalin
