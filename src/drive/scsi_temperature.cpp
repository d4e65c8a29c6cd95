// SPDX-License-Identifier: GPL-3.0-or-later
#include "scsi_temperature.h"

#include "scsi_log_page.h"

#include <cstdint>

namespace tovalin {

namespace {

// Decodes two temperature pages that encode a reading differently: the plain page as an unsigned
// byte with FFh for unknown, the environmental one as a signed byte with 80h for not valid. Each
// decoder parses through DecodeScsiLogPage, passes on its error text and sends the bytes through
// the helper for its encoding, which turns the marker into an absent value.
constexpr std::uint16_t kTemperatureParameter = 0x0000;
constexpr std::uint16_t kReferenceParameter = 0x0001;
constexpr std::uint8_t kUnknownTemperature = 0xFF;
constexpr std::uint16_t kLastTemperatureReport = 0x00FF; // then relative humidity reports
constexpr std::uint8_t kNotValid = 0x80;

// Accepts null, so the result of find() can be passed straight in. The size test must come before
// value[1] is read. 28h gives 40.
std::optional<int> unsignedTemperature(const ScsiLogParameter* parameter)
{
    if (parameter == nullptr || parameter->value.size() < 2 ||
        parameter->value[1] == kUnknownTemperature) {
        return std::nullopt;
    }
    return parameter->value[1];
}

// Reads the byte as two's complement: FBh becomes -5. 80h would come out as -128, so it is
// filtered before the cast.
std::optional<int> signedTemperature(std::uint8_t byte)
{
    if (byte == kNotValid) {
        return std::nullopt;
    }
    return static_cast<std::int8_t>(byte);
}

} // namespace

ScsiTemperature DecodeScsiTemperature(std::span<const std::uint8_t> page)
{
    ScsiTemperature result;
    const ScsiLogPage decoded = DecodeScsiLogPage(page, ScsiLogPageCode::Temperature);
    result.errorText = decoded.errorText;
    result.current = unsignedTemperature(decoded.find(kTemperatureParameter));
    result.reference = unsignedTemperature(decoded.find(kReferenceParameter));
    return result;
}

ScsiEnvironmentalTemperature DecodeScsiEnvironmentalTemperature(std::span<const std::uint8_t> page)
{
    ScsiEnvironmentalTemperature result;
    const ScsiLogPage decoded =
        DecodeScsiLogPage(page, ScsiLogPageCode::Temperature, kEnvironmentalReportingSubpage);
    result.errorText = decoded.errorText;
    for (const ScsiLogParameter& report : decoded.parameters) {
        // Byte 5 is the last one read below, hence at least 6 bytes. A report that is too short is
        // skipped, so a later one can still supply the values.
        if (report.code > kLastTemperatureReport || report.value.size() < 6) {
            continue;
        }
        result.current = signedTemperature(report.value[1]);
        result.lifetimeMaximum = signedTemperature(report.value[2]);
        result.lifetimeMinimum = signedTemperature(report.value[3]);
        result.maximumSincePowerOn = signedTemperature(report.value[4]);
        result.minimumSincePowerOn = signedTemperature(report.value[5]);
        // Going on would let a later report overwrite this one.
        break;
    }
    return result;
}

} // namespace tovalin
