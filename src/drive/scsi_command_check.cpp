// SPDX-License-Identifier: GPL-3.0-or-later
#include "scsi_command_check.h"

#include "scsi_layout.h"

#include <algorithm>
#include <array>

namespace tovalin {

namespace {

// Decides whether a command block may be sent, and how many bytes it lets the disk return.
// `PermittedScsiCommand` picks a checker by operation code, and the checker requires an exact
// length and then exact values, leaving just the fields that may vary. What is not listed is
// refused, so a new command needs a case here. `ScsiAllocationLength` reads the length field from
// the place each operation code keeps it and does not itself check the command. `zero` does no
// bounds check, so its callers test the size first.
bool zero(std::span<const std::uint8_t> cdb, std::size_t first, std::size_t end)
{
    return std::all_of(cdb.begin() + first, cdb.begin() + end,
                       [](std::uint8_t byte) { return byte == 0; });
}

bool permittedInquiry(std::span<const std::uint8_t> cdb)
{
    // Bytes 3 and 4, the allocation length, are left unchecked because callers may choose it; the
    // control byte 5 must be 0.
    if (cdb.size() != 6 || cdb[5] != 0) {
        return false;
    }
    switch (cdb[1]) {
    case 0x00: // the standard answer names no page
        return cdb[2] == 0;
    case 0x01: // EVPD; CmdDt and the reserved bits stay clear
        return cdb[2] == kVpdSupportedPages || cdb[2] == kVpdUnitSerialNumber;
    default:
        return false;
    }
}

bool permittedReadCapacity16(std::span<const std::uint8_t> cdb)
{
    // The logical block address (2-9) and PMI (14) are obsolete for this use; set, they ask
    // another question.
    return cdb.size() == 16 && cdb[1] == kScsiReadCapacity16Action && zero(cdb, 2, 10) &&
           cdb[14] == 0 && cdb[15] == 0;
}

struct PageAndSubpage {
    ScsiLogPageCode page;
    std::uint8_t subpage;
};

// Page and subpage are allowed as a pair, so allowing a page does not open its other subpages. A
// log page added to the program must be listed here too, or its LOG SENSE is refused.
constexpr std::array<PageAndSubpage, 12> kReadableLogPages{{
    {ScsiLogPageCode::SupportedPages, 0},
    {ScsiLogPageCode::SupportedPages, kAllSubpages},
    {ScsiLogPageCode::WriteErrors, 0},
    {ScsiLogPageCode::ReadErrors, 0},
    {ScsiLogPageCode::VerifyErrors, 0},
    {ScsiLogPageCode::NonMediumErrors, 0},
    {ScsiLogPageCode::Temperature, 0},
    {ScsiLogPageCode::Temperature, kEnvironmentalReportingSubpage},
    {ScsiLogPageCode::StartStopCycles, 0},
    {ScsiLogPageCode::SelfTestResults, 0},
    {ScsiLogPageCode::BackgroundScanResults, 0},
    {ScsiLogPageCode::InformationalExceptions, 0},
}};

bool permittedLogSense(std::span<const std::uint8_t> cdb)
{
    // Byte 1 holds PPC and SP: SP would make the drive save its parameters.
    if (cdb.size() != 10 || cdb[1] != 0 || (cdb[2] >> 6) != kLogSenseCumulativeValues ||
        !zero(cdb, 4, 7) || cdb[9] != 0) {
        return false;
    }
    // The top two bits were checked above as the page control; the low six are the page code. The
    // cast may give a value outside the enumeration, which then matches no row.
    const auto page = static_cast<ScsiLogPageCode>(cdb[2] & 0x3F);
    const std::uint8_t subpage = cdb[3];
    return std::any_of(kReadableLogPages.begin(), kReadableLogPages.end(),
                       [&](const PageAndSubpage& readable) {
                           return readable.page == page && readable.subpage == subpage;
                       });
}

bool permittedReadDefectData(std::span<const std::uint8_t> cdb)
{
    // The size test stands first so that the short-circuit keeps the later indexing and `zero`
    // within the block.
    if (cdb.size() != 10 || cdb[1] != 0 || !zero(cdb, 3, 7) || cdb[9] != 0) {
        return false;
    }
    // Masking off the three format bits leaves the list request, which must be the grown list and
    // nothing else; a request that also sets another list bit fails the comparison.
    if ((cdb[2] & ~0x07) != kRequestGrownList) {
        return false;
    }
    // Only the formats with a known entry size pass, the same four that `DefectEntrySize` can
    // count.
    switch (static_cast<DefectListFormat>(cdb[2] & 0x07)) {
    case DefectListFormat::ShortBlock:
    case DefectListFormat::LongBlock:
    case DefectListFormat::BytesFromIndex:
    case DefectListFormat::PhysicalSector:
        break;
    default:
        return false;
    }
    // The header alone: the count is the answer, the list of addresses is not needed.
    return cdb[7] == 0 && cdb[8] == kDefectDataHeaderSize;
}

bool permittedRequestSense(std::span<const std::uint8_t> cdb)
{
    // Bit 0 of byte 1, the choice of sense format, may be either value and byte 4, the allocation
    // length, any; all the rest must be 0.
    return cdb.size() == 6 && (cdb[1] & ~0x01) == 0 && cdb[2] == 0 && cdb[3] == 0 && cdb[5] == 0;
}

} // namespace

bool PermittedScsiCommand(std::span<const std::uint8_t> cdb)
{
    // Must precede the switch, which reads the first byte.
    if (cdb.empty()) {
        return false;
    }
    switch (cdb[0]) {
    case kScsiInquiry:
        return permittedInquiry(cdb);
    case kScsiServiceActionIn16:
        return permittedReadCapacity16(cdb);
    case kScsiLogSense:
        return permittedLogSense(cdb);
    case kScsiReadDefectData10:
        return permittedReadDefectData(cdb);
    case kScsiRequestSense:
        return permittedRequestSense(cdb);
    default:
        return false;
    }
}

std::size_t ScsiAllocationLength(std::span<const std::uint8_t> cdb)
{
    // Joins bytes most significant first: 0x04, 0x00 gives 4 << 8 | 0 = 1024. The loop also stops
    // at the end of the block, so a short one is never read past its end.
    const auto field = [&](std::size_t first, std::size_t size) {
        std::size_t value = 0;
        for (std::size_t i = first; i < first + size && i < cdb.size(); ++i) {
            value = value << 8 | cdb[i];
        }
        return value;
    };
    // An empty block is treated as operation code 0, which has no case here and so yields a length
    // of 0.
    switch (cdb.empty() ? 0 : cdb[0]) {
    case kScsiInquiry:
        return field(3, 2);
    case kScsiRequestSense:
        return field(4, 1);
    case kScsiServiceActionIn16:
        return field(10, 4);
    case kScsiLogSense:
    case kScsiReadDefectData10:
        return field(7, 2);
    default:
        return 0;
    }
}

} // namespace tovalin
