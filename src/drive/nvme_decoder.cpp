// SPDX-License-Identifier: GPL-3.0-or-later
#include "nvme_decoder.h"

#include "attribute_state.h"
#include "blank_trim.h"
#include "byte_reader.h"

#include <limits>
#include <string>

namespace tovalin {

namespace {

// Fills a TSmartResult from the raw bytes of two NVMe structures, read through a ByteReader at
// fixed offsets. DecodeNvmeIdentity sets the texts and the capacity. DecodeNvmeHealthLog resets
// the attributes, sets the headline values, then walks kNvmeHealthFields, where stateOf judges
// each value and the failing and warning ones are counted. Numbers too large for their destination
// are clamped, so a huge counter does not turn negative.
constexpr std::uint64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kKelvinAtZeroCelsius = 273;

std::string asciiField(const ByteReader& reader, std::size_t offset, std::size_t length)
{
    const auto bytes = reader.bytes(offset, length);
    return TrimBlanks(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// A little-endian number of 1 to 16 bytes, clamped to the largest signed 64-bit value.
std::int64_t clampedNumber(const ByteReader& reader, std::size_t offset, std::size_t width)
{
    if (width <= 8) {
        return static_cast<std::int64_t>(reader.unsignedNumber(offset, width));
    }
    const std::uint64_t low = reader.unsignedNumber(offset, 8);
    const std::uint64_t high = reader.unsignedNumber(offset + 8, width - 8);
    // Anything in the upper half means at least 2^64: with high 1 and low 5 the result is the
    // maximum, not 5.
    if (high != 0 || low > kInt64Max) {
        return static_cast<std::int64_t>(kInt64Max);
    }
    return static_cast<std::int64_t>(low);
}

// Checks only the upper bound because its callers pass 16-byte counters from clampedNumber, which
// are not negative. 3000000000 hours become 2147483647.
std::int32_t clampedTo32(std::int64_t value)
{
    return static_cast<std::int32_t>(value > kInt32Max ? kInt32Max : value);
}

// The state of the field at `offset` by NVMe's meaning of it.
std::string_view stateOf(std::size_t offset, std::int64_t value, const ByteReader& log)
{
    using L = NvmeSmartLogLayout;
    switch (offset) {
    case L::kCriticalWarning:
        return value != 0 ? kStateFailingNow : kStateOk;
    case L::kAvailableSpare:
        // The limit is the drive's own, read from the same log. A spare equal to it is still OK:
        // with a threshold of 10, 10 passes and 9 fails.
        return value < log.u8(L::kAvailableSpareThreshold) ? kStateFailingNow : kStateOk;
    case L::kPercentageUsed:
        return value >= 100 ? kStateWarning : kStateOk;
    case L::kMediaErrors:
        return value > 0 ? kStateWarning : kStateOk;
    default:
        return kStateAlwaysPasses;
    }
}

// Degrees Celsius of a temperature in kelvin as NVMe reports it; 0 K (not reported) is 0.
std::int32_t NvmeKelvinToCelsius(std::uint16_t kelvin)
{
    // Without the special case an unreported temperature would show as -273. A reading of 310 K
    // gives 37.
    return kelvin == 0 ? 0 : static_cast<std::int32_t>(kelvin) - kKelvinAtZeroCelsius;
}

} // namespace

void DecodeNvmeIdentity(std::span<const std::uint8_t, kNvmeIdentifySize> identify,
                        TSmartResult& result)
{
    using L = NvmeIdentifyLayout;
    const ByteReader reader(identify);
    result.DeviceNumber = 0;
    result.SerialNumber = asciiField(reader, L::kSerialOffset, L::kSerialLength);
    result.ModelNumber = asciiField(reader, L::kModelOffset, L::kModelLength);
    result.FirmwareRev = asciiField(reader, L::kFirmwareOffset, L::kFirmwareLength);
    result.TotalBytes = clampedNumber(reader, L::kTotalCapacityOffset, L::kTotalCapacityLength);
}

void DecodeNvmeHealthLog(std::span<const std::uint8_t, kNvmeSmartLogSize> log, TSmartResult& result)
{
    using L = NvmeSmartLogLayout;
    const ByteReader reader(log);
    // Must come first: the failing and warning counts are only incremented below, so a reused
    // result would otherwise carry over the previous read's.
    ResetSmartAttributes(result);

    // Set before the loop, which takes the temperature slot's value from here so that slot and
    // headline agree in Celsius.
    result.Temperature = NvmeKelvinToCelsius(reader.u16(L::kCompositeTemperature));
    result.HoursRunning = clampedTo32(clampedNumber(reader, L::kPowerOnHours, 16));
    result.PowerCycles = clampedTo32(clampedNumber(reader, L::kPowerCycles, 16));

    int slot = 0;
    for (const NvmeHealthField& field : kNvmeHealthFields) {
        const std::int64_t value = field.offset == L::kCompositeTemperature
                                       ? result.Temperature
                                       : clampedNumber(reader, field.offset, field.width);
        const std::string_view state = stateOf(field.offset, value, reader);
        // Ids are positions counted from 1, not ATA ids: "Percentage Used" in slot 4 gets id 5,
        // which ATA uses for reallocated sectors. MediaHealthOf therefore compares names as well.
        result.AttrId[slot] = slot + 1;
        result.AttrName[slot] = field.name;
        result.AttrRaw[slot] = value;
        result.AttrState[slot] = state;
        if (state == kStateFailingNow) {
            ++result.FailingCount;
        } else if (state == kStateWarning) {
            ++result.WarningCount;
        }
        ++slot;
    }
    result.AttributeCount = slot;
}

} // namespace tovalin
