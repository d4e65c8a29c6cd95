// SPDX-License-Identifier: GPL-3.0-or-later
#include "scsi_background_scan.h"

#include "big_endian_reader.h"
#include "scsi_layout.h"
#include "scsi_log_page.h"

#include <algorithm>

namespace tovalin {

namespace {

constexpr std::size_t kPageHeaderSize = 4;
constexpr std::size_t kParameterHeaderSize = 4;
constexpr std::uint16_t kStatusParameter = 0x0000;
constexpr std::size_t kMinutesSize = 4; // the first field of the status parameter
constexpr std::uint8_t kSubpageFormat = 0x40;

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
    if (page.size() < kPageHeaderSize) {
        return refused("The log page " + ScsiLogPageName(code) + " answer is " +
                       std::to_string(page.size()) + " bytes long, shorter than its 4-byte header");
    }
    const BigEndianReader in(page);
    const auto gotPage = static_cast<ScsiLogPageCode>(in.u8(0) & 0x3F);
    const std::uint8_t gotSubpage = (in.u8(0) & kSubpageFormat) ? in.u8(1) : 0;
    if (gotPage != code || gotSubpage != 0) {
        return refused("The answer is log page " + ScsiLogPageName(gotPage, gotSubpage) + ", not " +
                       ScsiLogPageName(code));
    }
    const std::size_t body = std::min<std::size_t>(in.u16(2), page.size() - kPageHeaderSize);
    const std::size_t value = kPageHeaderSize + kParameterHeaderSize;
    if (body < kParameterHeaderSize + kMinutesSize || in.u16(kPageHeaderSize) != kStatusParameter ||
        in.u8(kPageHeaderSize + 3) < kMinutesSize) {
        return refused("Log page " + ScsiLogPageName(code) +
                       " has no background scan status parameter (0000h)");
    }
    ScsiBackgroundScan result;
    result.powerOnMinutes = in.u32(value);
    return result;
}

} // namespace tovalin
