// SPDX-License-Identifier: GPL-3.0-or-later
#include "scsi_informational_exceptions.h"

#include "scsi_log_page.h"

namespace tovalin {

namespace {
// Reads the drive's failure prediction from log page 2Fh: DecodeScsiLogPage takes the page apart,
// then the bytes of parameter 0000h are picked by position. On a refusal the codes keep their 00h
// defaults, which look like a drive with nothing to report, so errorText has to be checked first.
constexpr std::uint16_t kGeneralParameter = 0x0000;
constexpr std::uint8_t kUnknownTemperature = 0xFF;
} // namespace

ScsiInformationalExceptions DecodeScsiInformationalExceptions(std::span<const std::uint8_t> page)
{
    ScsiInformationalExceptions result;
    const ScsiLogPage decoded = DecodeScsiLogPage(page, ScsiLogPageCode::InformationalExceptions);
    if (!decoded.errorText.empty()) {
        result.errorText = decoded.errorText;
        return result;
    }
    const ScsiLogParameter* general = decoded.find(kGeneralParameter);
    if (general == nullptr || general->value.size() < 2) {
        result.errorText = "Log page 2Fh has no informational exception parameter (0000h)";
        return result;
    }
    result.asc = general->value[0];
    result.ascq = general->value[1];
    // A parameter of two bytes is still accepted; only the temperature is then absent.
    if (general->value.size() > 2 && general->value[2] != kUnknownTemperature) {
        result.temperature = general->value[2];
    }
    return result;
}

} // namespace tovalin
