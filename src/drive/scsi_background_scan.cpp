// SPDX-License-Identifier: GPL-3.0-or-later
#include "scsi_background_scan.h"

#include "big_endian_reader.h"
#include "scsi_log_page.h"

namespace tovalin {

namespace {

constexpr std::size_t kParameterHeaderSize = 4;
constexpr std::uint16_t kStatusParameter = 0x0000;
constexpr std::size_t kMinutesSize = 4; // the first field of the status parameter

ScsiBackgroundScan refused(std::string text)
{
    ScsiBackgroundScan result;
    result.errorText = std::move(text);
    return result;
}

} // namespace

ScsiBackgroundScan DecodeScsiBackgroundScan(std::span<const std::uint8_t> page)
{
    const auto code = ScsiLogPageCode::BackgroundScanResults;
    // A disk with many scan events sends more than is asked for; the minutes come first.
    const ScsiLogPage read = ScsiLogPageBody(page, code, 0, CutPage::Taken);
    if (!read.errorText.empty()) {
        return refused(read.errorText);
    }
    const BigEndianReader in(read.body);
    if (in.size() < kParameterHeaderSize + kMinutesSize || in.u16(0) != kStatusParameter ||
        in.u8(3) < kMinutesSize) {
        return refused("Log page " + ScsiLogPageName(code) +
                       " has no background scan status parameter (0000h)");
    }
    ScsiBackgroundScan result;
    result.powerOnMinutes = in.u32(kParameterHeaderSize);
    return result;
}

} // namespace tovalin
