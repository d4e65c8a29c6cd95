// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "drive_verdict.h"

#include <array>
#include <cstdint>
#include <string>

namespace tovalin {

inline constexpr int kSmartSlots = 32;

// The result of one S.M.A.R.T. read of one physical drive. Slots 0 to AttributeCount - 1
// of the ten slot arrays describe the drive's attributes in table order; every other slot
// holds 0, false or the empty text. Texts are single-byte (Latin-1) as the drive sent them.
struct TSmartResult {
    std::int32_t DeviceNumber = -1;
    std::int64_t TotalBytes = 0;
    std::string SerialNumber;
    std::string FirmwareRev;
    std::string ModelNumber;
    // The platform's name of the device the read reached ("sda"), empty where it gives none.
    std::string DeviceName;
    std::int32_t Temperature = 0;
    std::int32_t TemperatureHigh = 0;
    std::int32_t TemperatureLow = 0;
    std::int32_t HoursRunning = 0;
    std::int32_t ReallocatedSectors = 0;
    std::int32_t PowerCycles = 0;
    std::int32_t FailingCount = 0;
    std::int32_t WarningCount = 0;
    std::int32_t AttributeCount = 0;
    std::array<std::int32_t, kSmartSlots> AttrId{};
    std::array<std::string, kSmartSlots> AttrName;
    std::array<bool, kSmartSlots> AttrPreFailure{};
    std::array<bool, kSmartSlots> AttrEventCount{};
    std::array<bool, kSmartSlots> AttrErrorRate{};
    std::array<std::int32_t, kSmartSlots> AttrCurrent{};
    std::array<std::int32_t, kSmartSlots> AttrWorst{};
    std::array<std::int32_t, kSmartSlots> AttrThreshold{};
    std::array<std::int64_t, kSmartSlots> AttrRaw{};
    std::array<std::string, kSmartSlots> AttrState;
    // The drive's own verdict on its health, apart from the judgement of each attribute.
    DriveVerdict Verdict = DriveVerdict::Unknown;
};

// Puts every field back to its empty value. Texts are cleared in place, so a record that is
// read into again and again keeps its storage and a read allocates no new texts.
void ResetSmartResult(TSmartResult& result);

// Resets only the attribute part: the counters, the headline values, every slot and the verdict.
void ResetSmartAttributes(TSmartResult& result);

} // namespace tovalin
