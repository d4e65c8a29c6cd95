// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The NVMe data structures the program decodes: the Identify Controller data, the SMART /
// Health Information log (log 02h) and the Error Information log (log 01h). Fields are
// little-endian at fixed byte offsets.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tovalin {

inline constexpr std::size_t kNvmeIdentifySize = 4096;
inline constexpr std::size_t kNvmeSmartLogSize = 512;

using NvmeIdentifyData = std::array<std::uint8_t, kNvmeIdentifySize>;
using NvmeSmartLog = std::array<std::uint8_t, kNvmeSmartLogSize>;

// Identify Controller: blank-padded ASCII texts and the total NVM capacity in bytes.
struct NvmeIdentifyLayout {
    static constexpr std::size_t kSerialOffset = 4;
    static constexpr std::size_t kSerialLength = 20;
    static constexpr std::size_t kModelOffset = 24;
    static constexpr std::size_t kModelLength = 40;
    static constexpr std::size_t kFirmwareOffset = 64;
    static constexpr std::size_t kFirmwareLength = 8;
    static constexpr std::size_t kTotalCapacityOffset = 280; // TNVMCAP, 128 bits; 0 = not told
    static constexpr std::size_t kTotalCapacityLength = 16;
};
static_assert(NvmeIdentifyLayout::kSerialOffset + NvmeIdentifyLayout::kSerialLength ==
              NvmeIdentifyLayout::kModelOffset);
static_assert(NvmeIdentifyLayout::kModelOffset + NvmeIdentifyLayout::kModelLength ==
              NvmeIdentifyLayout::kFirmwareOffset);
static_assert(NvmeIdentifyLayout::kTotalCapacityOffset + NvmeIdentifyLayout::kTotalCapacityLength <=
              kNvmeIdentifySize);

// The error information log is read in whole 64-byte entries, as many as the controller keeps
// (Identify Controller's ELPE, byte 262, counts them less one) up to a page's worth: the newest
// come first, and older ones add nothing a person acts on.
inline constexpr std::size_t kNvmeMaxErrorEntries = 16;
inline constexpr std::size_t kNvmeErrorLogEntriesOffset = 262;

inline std::size_t NvmeErrorLogBytes(std::span<const std::uint8_t, kNvmeIdentifySize> identify)
{
    const std::size_t kept = std::size_t{identify[kNvmeErrorLogEntriesOffset]} + 1;
    return std::min(kept, kNvmeMaxErrorEntries) * 64; // NvmeErrorEntryLayout::kSize
}

// One health field of the SMART / Health log: where it is, how wide, and its display name,
// which is also the value name of its alert action in the settings.
struct NvmeHealthField {
    std::string_view name;
    std::size_t offset;
    std::size_t width; // 1, 2, 4 or 16 bytes; 16-byte fields are 128-bit counters
};

// Offsets of the fields whose value decides a state or a headline value.
struct NvmeSmartLogLayout {
    static constexpr std::size_t kCriticalWarning = 0;
    static constexpr std::size_t kCompositeTemperature = 1; // kelvin, 0 = not reported
    static constexpr std::size_t kAvailableSpare = 3;
    static constexpr std::size_t kAvailableSpareThreshold = 4;
    static constexpr std::size_t kPercentageUsed = 5;
    static constexpr std::size_t kPowerCycles = 112;
    static constexpr std::size_t kPowerOnHours = 128;
    static constexpr std::size_t kMediaErrors = 160;
};

// The health field that carries the drive's temperature, as the attribute table names it.
inline constexpr const char* kNvmeTemperatureName = "Composite Temperature";
inline constexpr const char* kNvmeCriticalWarningName = "Critical Warning";
// The fields that tell of worn or damaged media.
inline constexpr const char* kNvmePercentageUsedName = "Percentage Used";
inline constexpr const char* kNvmeMediaErrorsName = "Media and Data Integrity Errors";

// The health fields in log order; each fills one attribute slot.
inline constexpr std::array<NvmeHealthField, 17> kNvmeHealthFields{{
    {kNvmeCriticalWarningName, NvmeSmartLogLayout::kCriticalWarning, 1},
    {kNvmeTemperatureName, NvmeSmartLogLayout::kCompositeTemperature, 2},
    {"Available Spare", NvmeSmartLogLayout::kAvailableSpare, 1},
    {"Available Spare Threshold", NvmeSmartLogLayout::kAvailableSpareThreshold, 1},
    {kNvmePercentageUsedName, NvmeSmartLogLayout::kPercentageUsed, 1},
    {"Data Units Read", 32, 16},
    {"Data Units Written", 48, 16},
    {"Host Read Commands", 64, 16},
    {"Host Write Commands", 80, 16},
    {"Controller Busy Time", 96, 16},
    {"Power Cycles", NvmeSmartLogLayout::kPowerCycles, 16},
    {"Power On Hours", NvmeSmartLogLayout::kPowerOnHours, 16},
    {"Unsafe Shutdowns", 144, 16},
    {kNvmeMediaErrorsName, NvmeSmartLogLayout::kMediaErrors, 16},
    {"Number of Error Information Log Entries", 176, 16},
    {"Warning Composite Temperature Time", 192, 4},
    {"Critical Composite Temperature Time", 196, 4},
}};

constexpr bool NvmeHealthFieldsAreLaidOutInOrder()
{
    std::size_t end = 0;
    for (const auto& field : kNvmeHealthFields) {
        if (field.offset < end ||
            (field.width != 1 && field.width != 2 && field.width != 4 && field.width != 16)) {
            return false;
        }
        end = field.offset + field.width;
    }
    return end <= kNvmeSmartLogSize;
}
static_assert(NvmeHealthFieldsAreLaidOutInOrder());
static_assert(kNvmeHealthFields.size() <= 30, "one attribute slot per field");

// One entry of the Error Information log; the log is as many entries as the controller keeps
// (Identify Controller's ELPE + 1), newest first.
struct NvmeErrorEntryLayout {
    static constexpr std::size_t kSize = 64;
    static constexpr std::size_t kErrorCount = 0; // 8 bytes; 0 = the entry is empty
    static constexpr std::size_t kSubmissionQueueId = 8;
    static constexpr std::size_t kCommandId = 10;
    static constexpr std::size_t kStatusField = 12; // bit 0 phase tag, bits 15:1 the status
    static constexpr std::size_t kParameterErrorLocation = 14;
    static constexpr std::size_t kLba = 16; // 8 bytes
    static constexpr std::size_t kNamespace = 24;
    static constexpr std::size_t kVendorSpecific = 28;
};
static_assert(NvmeErrorEntryLayout::kVendorSpecific < NvmeErrorEntryLayout::kSize);

} // namespace tovalin
