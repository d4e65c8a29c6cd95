// SPDX-License-Identifier: GPL-3.0-or-later
#include "scsi_error_counters.h"

#include "scsi_log_page.h"

namespace tovalin {

// Turns error counter log pages into named counts, by looking up fixed parameter codes in a page
// DecodeScsiLogPage has taken apart. Both decoders copy the error text and go on regardless: a
// refused page has no parameters, so each count is then absent beside the reason.
ScsiErrorCounters DecodeScsiErrorCounters(std::span<const std::uint8_t> page,
                                          ScsiErrorCounterPage which)
{
    ScsiErrorCounters result;
    // ScsiErrorCounterPage takes its values from ScsiLogPageCode, so the cast through the byte
    // names the same page.
    const ScsiLogPage decoded =
        DecodeScsiLogPage(page, static_cast<ScsiLogPageCode>(static_cast<std::uint8_t>(which)));
    result.errorText = decoded.errorText;
    result.correctedWithoutDelay = decoded.counter(0x0000);
    result.correctedWithPossibleDelay = decoded.counter(0x0001);
    result.rewritesOrRereads = decoded.counter(0x0002);
    result.totalCorrected = decoded.counter(0x0003);
    result.correctionAlgorithmRuns = decoded.counter(0x0004);
    result.bytesProcessed = decoded.counter(0x0005);
    result.totalUncorrected = decoded.counter(0x0006);
    return result;
}

ScsiNonMediumErrors DecodeScsiNonMediumErrors(std::span<const std::uint8_t> page)
{
    ScsiNonMediumErrors result;
    const ScsiLogPage decoded = DecodeScsiLogPage(page, ScsiLogPageCode::NonMediumErrors);
    result.errorText = decoded.errorText;
    result.count = decoded.counter(0x0000);
    return result;
}

} // namespace tovalin
