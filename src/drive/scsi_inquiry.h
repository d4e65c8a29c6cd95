// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A SAS/SCSI disk's answers to INQUIRY: who made it and what it is (the standard answer), its
// serial number and the vital product data pages it has.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tovalin {

struct ScsiInquiry {
    // 000b: a device of `deviceType` is connected; 001b: one could be; 011b: none can be.
    std::uint8_t peripheralQualifier = 0;
    std::uint8_t deviceType = 0; // 00h a disk (direct access block device), 1Fh unknown
    std::string vendor;          // T10 vendor identification, trimmed
    std::string product;
    std::string revision;
    std::string errorText; // why the answer was not decoded; empty when it was

    bool operator==(const ScsiInquiry&) const = default;
};

struct ScsiSerialNumber {
    std::string serial; // trimmed; empty when the drive has none to tell
    std::string errorText;
};

struct ScsiVpdPages {
    std::vector<std::uint8_t> pages; // in the drive's order
    std::string errorText;
};

// The first 36 bytes of the standard answer hold everything read; a shorter answer, or one
// whose additional length ends before the texts, is refused. Never throws.
ScsiInquiry DecodeScsiInquiry(std::span<const std::uint8_t> answer);

// VPD page 80h. Never throws.
ScsiSerialNumber DecodeScsiSerialNumber(std::span<const std::uint8_t> answer);

// VPD page 00h. Never throws.
ScsiVpdPages DecodeScsiVpdPages(std::span<const std::uint8_t> answer);

// A text field of a SCSI answer: ASCII, padded with spaces (some drives pad with NULs); the
// padding at both ends removed, every byte inside kept.
std::string TrimScsiText(std::span<const std::uint8_t> field);

// The disk's model as the program names it: the vendor and the product, or whichever it gives.
std::string ScsiModelText(const ScsiInquiry& inquiry);

} // namespace tovalin
