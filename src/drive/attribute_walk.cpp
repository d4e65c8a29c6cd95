// SPDX-License-Identifier: GPL-3.0-or-later
#include "attribute_walk.h"

#include "ata_string.h"
#include "attribute_names.h"
#include "attribute_state.h"
#include "media_health.h"
#include "sector_layout.h"

namespace tovalin {

namespace {

// Turns raw drive sectors into a TSmartResult, which the helpers share and fill in place.
// WalkAttributeTable reads one attribute and its threshold at a time, stores the fields, picks out
// headline values, then has judge choose the state text and update the counters. The scale ceiling
// carries over from slot to slot, so the order of the table affects the verdicts. Counters are
// incremented and never reset here, so the caller must pass a result whose counters start at zero.
constexpr int kNormalCeiling = 100;
// Drives whose spin-up or start/stop value sits above 230 normalise on a 253 scale.
constexpr int kHighCeiling = 253;
constexpr int kHighCeilingTrigger = 230;
// Compared with the decoded sector count, strictly: 500 does not warn, 501 does.
constexpr std::uint64_t kReallocatedWarningRaw = 500;

constexpr std::uint8_t kIdSpinUpTime = 3;
constexpr std::uint8_t kIdStartStopCount = 4;
constexpr std::uint8_t kIdReallocatedSectors = 5;
constexpr std::uint8_t kIdPowerOnCount = 9;
constexpr std::uint8_t kIdPowerCycleCount = 12;
constexpr std::uint8_t kIdTemperature = 194;

void setHeadlineValue(const AttributeEntry& entry, TSmartResult& result)
{
    // Out-of-range raw values leave the headline field as it was. The limit also keeps the cast to
    // 32 bits lossless and leaves room for the + 1 on hours: the largest accepted value,
    // 2147483646, becomes 2147483647.
    if (entry.raw == 0 || entry.raw >= RawValueLimit) {
        return;
    }
    const auto raw = static_cast<std::int32_t>(entry.raw);
    switch (entry.id) {
    case kIdReallocatedSectors:
        result.ReallocatedSectors = raw;
        break;
    case kIdPowerOnCount:
        result.HoursRunning = raw + 1;
        break;
    case kIdPowerCycleCount:
        result.PowerCycles = raw;
        break;
    default:
        break;
    }
}

// The tests run from worst to mildest and the first match wins, so an entry raises at most one
// counter.
std::string_view judge(const AttributeEntry& entry, int threshold, int ceiling,
                       TSmartResult& result)
{
    // A zero threshold or an entry without the pre-failure flag ends here, so neither can fail or
    // warn, whatever its values.
    if (!entry.preFailure() || threshold == 0) {
        return kStateAlwaysPasses;
    }
    if (entry.current < threshold) {
        ++result.FailingCount;
        return kStateFailingNow;
    }
    // Reached only when the current value has recovered to the threshold or above, which is what
    // separates a past failure from a present one.
    if (entry.worst < threshold) {
        ++result.FailingCount;
        return kStateFailedInPast;
    }
    // With threshold 36 the bound is 68 on the 100 scale and 36 + 217 / 2 = 144 on the 253 scale,
    // so a current value of 100 is OK on the first and a warning on the second. Reallocated
    // sectors can also warn by count while their normalised value is still good.
    if (entry.current < WarningBound(threshold, ceiling) ||
        (entry.id == kIdReallocatedSectors &&
         SectorCount(static_cast<std::int64_t>(entry.raw)) > kReallocatedWarningRaw)) {
        ++result.WarningCount;
        return kStateWarning;
    }
    return kStateOk;
}

void setTemperature(const AttributeEntry& entry, TSmartResult& result)
{
    result.Temperature = entry.rawBytes[0];
    result.TemperatureLow = entry.rawBytes[2];
    result.TemperatureHigh = entry.rawBytes[4];
    // When the normalised value equals the temperature byte, worst is taken as the high mark in
    // place of raw byte 4. Current 35, worst 45 and a first raw byte of 35 give a high of 45.
    if (result.Temperature == entry.current) {
        result.TemperatureHigh = entry.worst;
    }
}

} // namespace

void FillIdentity(std::span<const std::uint8_t> identify, int device, TSmartResult& result)
{
    using T = IdentifyTexts;
    result.DeviceNumber = device;
    result.TotalBytes = IdentifyTotalBytes(identify);
    DecodeAtaString(IdentifyWords(identify, T::kSerialFirst, T::kSerialLast), result.SerialNumber);
    DecodeAtaString(IdentifyWords(identify, T::kFirmwareFirst, T::kFirmwareLast),
                    result.FirmwareRev);
    DecodeAtaString(IdentifyWords(identify, T::kModelFirst, T::kModelLast), result.ModelNumber);
}

void WalkAttributeTable(std::span<const std::uint8_t> attributes,
                        std::span<const std::uint8_t> thresholds, TSmartResult& result)
{
    int ceiling = kNormalCeiling;
    int slot = 0;
    for (; slot < kSmartTableEntries; ++slot) {
        const AttributeEntry entry = ReadAttributeEntry(attributes, slot);
        if (entry.id == 0) {
            break;
        }
        // Threshold entries pair with attribute entries by position; their ids are not compared.
        const int threshold = ReadThresholdEntry(thresholds, slot).threshold;

        result.AttrId[slot] = entry.id;
        result.AttrName[slot].assign(AttributeNames(entry.id));
        result.AttrPreFailure[slot] = entry.preFailure();
        result.AttrEventCount[slot] = entry.eventCount();
        result.AttrErrorRate[slot] = entry.errorRate();
        result.AttrCurrent[slot] = entry.current;
        result.AttrWorst[slot] = entry.worst;
        result.AttrThreshold[slot] = threshold;
        result.AttrRaw[slot] = static_cast<std::int64_t>(entry.raw);

        setHeadlineValue(entry, result);
        // This must come before judge so that the triggering entry is itself judged on the new
        // scale. Earlier slots keep the verdict they got with 100.
        if ((entry.id == kIdSpinUpTime || entry.id == kIdStartStopCount) &&
            entry.current > kHighCeilingTrigger) {
            ceiling = kHighCeiling; // for this slot and every later one of this read
        }
        result.AttrState[slot].assign(judge(entry, threshold, ceiling, result));
        if (entry.id == kIdTemperature) {
            setTemperature(entry, result);
        }
    }
    // The index of the first empty entry, or the table size when it is full. Slots from this index
    // on are not written, so readers must stop at the count.
    result.AttributeCount = slot;
}

} // namespace tovalin
