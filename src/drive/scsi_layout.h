// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The SCSI commands and log pages the program reads from a SAS/SCSI disk. SCSI fields are
// big-endian at fixed byte offsets (BigEndianReader).

#include <cstddef>
#include <cstdint>

namespace tovalin {

// Operation codes, each of a command that only reports.
inline constexpr std::uint8_t kScsiRequestSense = 0x03;
inline constexpr std::uint8_t kScsiInquiry = 0x12;
inline constexpr std::uint8_t kScsiReadDefectData10 = 0x37;
inline constexpr std::uint8_t kScsiLogSense = 0x4D;
inline constexpr std::uint8_t kScsiServiceActionIn16 = 0x9E;
inline constexpr std::uint8_t kScsiReadCapacity16Action = 0x10; // service action of 9Eh

// Vital product data pages of INQUIRY.
inline constexpr std::uint8_t kVpdSupportedPages = 0x00;
inline constexpr std::uint8_t kVpdUnitSerialNumber = 0x80;

// Log pages; a subpage is 00h unless named.
enum class ScsiLogPageCode : std::uint8_t {
    SupportedPages = 0x00, // subpage 00h: pages; subpage FFh: pages and subpages
    WriteErrors = 0x02,
    ReadErrors = 0x03,
    VerifyErrors = 0x05,
    NonMediumErrors = 0x06,
    Temperature = 0x0D, // subpage 01h: environmental reporting
    StartStopCycles = 0x0E,
    SelfTestResults = 0x10,
    BackgroundScanResults = 0x15,
    InformationalExceptions = 0x2F,
};
inline constexpr std::uint8_t kEnvironmentalReportingSubpage = 0x01;
inline constexpr std::uint8_t kAllSubpages = 0xFF;

// The page control field of LOG SENSE: 01b asks for the cumulative (current) values, which
// are what the drive counted over its life; 00b would be threshold values.
inline constexpr std::uint8_t kLogSenseCumulativeValues = 0x01;

// READ DEFECT DATA(10): which list, and in which of the address formats.
inline constexpr std::uint8_t kRequestGrownList = 0x08;   // REQ_GLIST
inline constexpr std::uint8_t kRequestPrimaryList = 0x10; // REQ_PLIST
enum class DefectListFormat : std::uint8_t {
    ShortBlock = 0x0,     // 4 bytes an entry
    LongBlock = 0x3,      // 8 bytes
    BytesFromIndex = 0x4, // 8 bytes
    PhysicalSector = 0x5, // 8 bytes
};
// The answer's header: reserved, flags and format, the list's length in bytes.
inline constexpr std::size_t kDefectDataHeaderSize = 4;

// Sense keys and additional sense codes the program tells apart.
inline constexpr std::uint8_t kSenseKeyIllegalRequest = 0x05;
inline constexpr std::uint8_t kAscInvalidCommandOperationCode = 0x20;
inline constexpr std::uint8_t kAscInvalidFieldInCdb = 0x24;

} // namespace tovalin
