// SPDX-License-Identifier: GPL-3.0-or-later
#include "scsi_cdb.h"

namespace tovalin {

namespace {

// Builds the command blocks as byte vectors, each as long as its operation code requires.
// Multi-byte lengths go in most significant byte first, and `high` picks out one byte, counted
// from the least significant. The two supported-pages builders go through `LogSenseCdb` and so
// share its layout. `PermittedScsiCommand` compares these bytes field by field, so a field newly
// set here must be allowed there as well.
std::uint8_t high(std::uint32_t value, int byte)
{
    return static_cast<std::uint8_t>(value >> (8 * byte));
}

} // namespace

ScsiCdb StandardInquiryCdb(std::uint16_t allocationLength)
{
    return {kScsiInquiry, 0, 0, high(allocationLength, 1), high(allocationLength, 0), 0};
}

ScsiCdb VpdPageCdb(std::uint8_t page, std::uint16_t allocationLength)
{
    // The 0x01 is the EVPD bit, which makes the page byte count; the default length of 252 goes in
    // as 0x00, 0xFC.
    return {kScsiInquiry, 0x01, page, high(allocationLength, 1), high(allocationLength, 0), 0};
}

ScsiCdb ReadCapacity16Cdb(std::uint32_t allocationLength)
{
    ScsiCdb cdb(16, 0);
    cdb[0] = kScsiServiceActionIn16;
    cdb[1] = kScsiReadCapacity16Action;
    for (int i = 0; i < 4; ++i) {
        // Bytes 10 to 13 take the length from the top byte down, so 32 becomes 0, 0, 0, 0x20.
        cdb[10 + i] = high(allocationLength, 3 - i);
    }
    return cdb;
}

ScsiCdb LogSenseCdb(ScsiLogPageCode page, std::uint8_t subpage, std::uint16_t allocationLength)
{
    // The page control fills the top two bits and the page code the low six: control 01b with page
    // 15h gives 0x55.
    const auto pageControl = static_cast<std::uint8_t>((kLogSenseCumulativeValues << 6) |
                                                       static_cast<std::uint8_t>(page));
    return {kScsiLogSense,
            0,
            pageControl,
            subpage,
            0,
            0,
            0,
            high(allocationLength, 1),
            high(allocationLength, 0),
            0};
}

ScsiCdb SupportedLogPagesCdb(std::uint16_t allocationLength)
{
    return LogSenseCdb(ScsiLogPageCode::SupportedPages, 0, allocationLength);
}

ScsiCdb SupportedLogSubpagesCdb(std::uint16_t allocationLength)
{
    return LogSenseCdb(ScsiLogPageCode::SupportedPages, kAllSubpages, allocationLength);
}

ScsiCdb GrownDefectCountCdb(DefectListFormat format)
{
    const auto listAndFormat =
        static_cast<std::uint8_t>(kRequestGrownList | static_cast<std::uint8_t>(format));
    // The header size goes straight into byte 8, the low byte of the length, with byte 7 left 0;
    // this works only while it fits one byte.
    return {kScsiReadDefectData10, 0, listAndFormat, 0, 0, 0, 0, 0, kDefectDataHeaderSize, 0};
}

ScsiCdb RequestSenseCdb(SenseFormat format, std::uint8_t allocationLength)
{
    // Bit 0 of byte 1 asks for descriptor format sense data; clear, it asks for fixed format.
    return {kScsiRequestSense,
            format == SenseFormat::Descriptor ? std::uint8_t{1} : std::uint8_t{0},
            0,
            0,
            allocationLength,
            0};
}

} // namespace tovalin
