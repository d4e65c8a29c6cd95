// SPDX-License-Identifier: GPL-3.0-or-later
#include "scsi_start_stop.h"

#include "scsi_log_page.h"

namespace tovalin {

// Turns a Start-Stop Cycle Counter page into four optional counts: DecodeScsiLogPage parses it
// once, each count is then looked up by its parameter code, and the parser's error text is passed
// on unchanged.
ScsiStartStopCycles DecodeScsiStartStopCycles(std::span<const std::uint8_t> page)
{
    ScsiStartStopCycles result;
    const ScsiLogPage decoded = DecodeScsiLogPage(page, ScsiLogPageCode::StartStopCycles);
    result.errorText = decoded.errorText;
    result.specifiedStartStop = decoded.counter(0x0003);
    result.accumulatedStartStop = decoded.counter(0x0004);
    result.specifiedLoadUnload = decoded.counter(0x0005);
    result.accumulatedLoadUnload = decoded.counter(0x0006);
    return result;
}

} // namespace tovalin
