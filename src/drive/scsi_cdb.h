// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The command descriptor blocks the program sends a SAS/SCSI disk. Each only reports: none
// moves the medium, changes a setting, saves or resets a counter, or reads user data.

#include "scsi_layout.h"

#include <cstdint>
#include <vector>

namespace tovalin {

using ScsiCdb = std::vector<std::uint8_t>;

// Allocation lengths: room for every answer the program decodes. A standard INQUIRY answer
// has its texts in the first 36 bytes; READ CAPACITY(16) answers 32 bytes; the longest log
// page read whole, the self-test results, is 404 bytes (of the background scan results, only
// the opening status parameter is read).
inline constexpr std::uint16_t kInquiryAllocation = 96;
inline constexpr std::uint16_t kVpdAllocation = 252;
inline constexpr std::uint32_t kReadCapacity16Allocation = 32;
inline constexpr std::uint16_t kLogSenseAllocation = 1024;
inline constexpr std::uint8_t kRequestSenseAllocation = 252;

// INQUIRY (12h), the standard answer: vendor, product, revision, device type.
ScsiCdb StandardInquiryCdb(std::uint16_t allocationLength = kInquiryAllocation);

// INQUIRY with EVPD set: one vital product data page (00h supported pages, 80h unit serial
// number).
ScsiCdb VpdPageCdb(std::uint8_t page, std::uint16_t allocationLength = kVpdAllocation);

// READ CAPACITY(16): SERVICE ACTION IN(16) (9Eh) with service action 10h; the last logical
// block address and the block length, for disks of any size.
ScsiCdb ReadCapacity16Cdb(std::uint32_t allocationLength = kReadCapacity16Allocation);

// LOG SENSE (4Dh) of one page and subpage, cumulative values (PC 01b), from the first
// parameter; PPC and SP clear, so the drive neither filters nor saves its parameters.
ScsiCdb LogSenseCdb(ScsiLogPageCode page, std::uint8_t subpage = 0,
                    std::uint16_t allocationLength = kLogSenseAllocation);

// LOG SENSE of page 00h: the pages the drive has (subpage 00h), or the pages with their
// subpages (subpage FFh).
ScsiCdb SupportedLogPagesCdb(std::uint16_t allocationLength = kLogSenseAllocation);
ScsiCdb SupportedLogSubpagesCdb(std::uint16_t allocationLength = kLogSenseAllocation);

// READ DEFECT DATA(10) (37h) of the grown list in `format`, asking for the 4-byte header
// only: its list length tells how many defects the drive has found, without the list.
ScsiCdb GrownDefectCountCdb(DefectListFormat format = DefectListFormat::LongBlock);

// REQUEST SENSE (03h): the sense data of the last command, fixed format unless `descriptor`.
enum class SenseFormat : std::uint8_t { Fixed, Descriptor };
ScsiCdb RequestSenseCdb(SenseFormat format = SenseFormat::Fixed,
                        std::uint8_t allocationLength = kRequestSenseAllocation);

} // namespace tovalin
