// SPDX-License-Identifier: GPL-3.0-or-later
#include "nvme_error_log.h"

#include "byte_reader.h"
#include "nvme_layout.h"

namespace tovalin {

namespace {

// Decodes the NVMe error log into a list of failed commands. DecodeNvmeErrorLog first checks that
// the length is a whole number of entries, which keeps the field reads inside the log, then steps
// through it and has readEntry decode each entry in use.
NvmeErrorEntry readEntry(const ByteReader& in, std::size_t at)
{
    using L = NvmeErrorEntryLayout;
    NvmeErrorEntry entry;
    entry.errorCount = in.unsignedNumber(at + L::kErrorCount, 8);
    entry.submissionQueueId = in.u16(at + L::kSubmissionQueueId);
    entry.commandId = in.u16(at + L::kCommandId);
    // The phase tag goes first, as the masks below count bits without it: a field of 0x8004
    // becomes 0x4002, which is status code 2, type 0, with "do not retry" set.
    entry.status = static_cast<std::uint16_t>(in.u16(at + L::kStatusField) >> 1);
    entry.statusCode = static_cast<std::uint8_t>(entry.status & 0xFF);
    entry.statusCodeType = static_cast<std::uint8_t>((entry.status >> 8) & 0x7);
    entry.more = (entry.status >> 13) & 1;
    entry.doNotRetry = (entry.status >> 14) & 1;
    entry.parameterErrorLocation = in.u16(at + L::kParameterErrorLocation);
    entry.lba = in.unsignedNumber(at + L::kLba, 8);
    entry.namespaceId = in.u32(at + L::kNamespace);
    entry.vendorSpecific = in.u8(at + L::kVendorSpecific);
    return entry;
}

} // namespace

NvmeErrorLog DecodeNvmeErrorLog(std::span<const std::uint8_t> log)
{
    using L = NvmeErrorEntryLayout;
    NvmeErrorLog result;
    // An empty log passes this check and gives no entries and no error text.
    if (log.size() % L::kSize != 0) {
        result.errorText = "The NVMe error information log is " + std::to_string(log.size()) +
                           " bytes long, not a whole number of " + std::to_string(L::kSize) +
                           "-byte entries";
        return result;
    }
    const ByteReader in(log);
    for (std::size_t at = 0; at < log.size(); at += L::kSize) {
        if (in.unsignedNumber(at + L::kErrorCount, 8) == 0) {
            // Skips rather than stops, so entries after an empty one are still decoded.
            continue;
        }
        result.entries.push_back(readEntry(in, at));
    }
    return result;
}

} // namespace tovalin
