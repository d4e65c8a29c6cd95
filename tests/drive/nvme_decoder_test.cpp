// SPDX-License-Identifier: GPL-3.0-or-later
// NVMe Identify Controller data and SMART / Health logs built field by field, and the logs
// recorded from QEMU's NVMe controller compared with smartctl's decoding of them.

#include "drive/attribute_state.h"
#include "drive/nvme_decoder.h"
#include "drive/smart_reader.h"
#include "support/fake_drive_io.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>

namespace tovalin {
namespace {

namespace fs = std::filesystem;
using L = NvmeSmartLogLayout;

// Ceilings for the clamping checks: a 128-bit log counter lands in a signed 64-bit raw value and,
// for hours and power cycles, also in a headline figure held to the 32-bit maximum, so an
// oversized count has to stop at these limits.
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// A SMART / Health log of a healthy drive at 40 °C, with fields set as a test needs them.
class LogBuilder {
public:
    // Bytes not set here stay zero, which means no critical warning, no wear and no media errors.
    // 313 K decodes as 313 - 273 = 40 °C. The boundary cases of NvmeStateRule are built around the
    // spare threshold of 10, so changing it here shifts what they test.
    LogBuilder()
    {
        u16(L::kCompositeTemperature, 313);
        u8(L::kAvailableSpare, 100);
        u8(L::kAvailableSpareThreshold, 10);
    }
    // Each setter returns the builder so that calls chain, and a later call overwrites an earlier
    // one as well as the constructor's defaults.
    LogBuilder& u8(std::size_t offset, std::uint8_t value)
    {
        m_log[offset] = value;
        return *this;
    }
    LogBuilder& u16(std::size_t offset, std::uint16_t value) { return number(offset, 2, value); }
    // A 128-bit counter: `high` is the upper 64 bits.
    LogBuilder& counter(std::size_t offset, std::uint64_t low, std::uint64_t high = 0)
    {
        // The 16 bytes are laid down low half first, so counter(offset, 5, 1) stands for 2^64 + 5.
        // Because `high` defaults to 0, a small count also clears the upper half.
        number(offset, 8, low);
        return number(offset + 8, 8, high);
    }
    // Stores the low byte first, as the log does: 313 is 0x0139, so a width of 2 writes 0x39 and
    // then 0x01. Bits that don't fit the width are dropped. The width must not exceed 8, because
    // shifting a 64-bit value by 64 or more is undefined; wider fields go through counter().
    LogBuilder& number(std::size_t offset, std::size_t width, std::uint64_t value)
    {
        for (std::size_t i = 0; i < width; ++i) {
            m_log[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
        }
        return *this;
    }
    // Decodes into a fresh result, so nothing from an earlier decoding can reach the checks, and
    // the builder itself is left unchanged.
    TSmartResult decoded() const
    {
        TSmartResult result;
        DecodeNvmeHealthLog(m_log, result);
        return result;
    }

private:
    NvmeSmartLog m_log{};
};

// Searches only the slots in use and returns the first match. A missing name is recorded as a test
// failure, yet 0 is still returned so that the caller has a valid index; checks that follow such a
// failure are then looking at slot 0, not at the field they name.
int slotNamed(const TSmartResult& r, std::string_view name)
{
    for (int slot = 0; slot < r.AttributeCount; ++slot) {
        if (r.AttrName[slot] == name) {
            return slot;
        }
    }
    ADD_FAILURE() << "no slot " << name;
    return 0;
}

// The position in the list is the expected slot, and the id is that position plus one, so adding
// or moving a field in the decoder means changing this list too.
TEST(NvmeHealthLog, OneSlotPerFieldInLogOrder)
{
    const TSmartResult r = LogBuilder().decoded();
    const std::vector<std::string> names = {"Critical Warning",
                                            "Composite Temperature",
                                            "Available Spare",
                                            "Available Spare Threshold",
                                            "Percentage Used",
                                            "Data Units Read",
                                            "Data Units Written",
                                            "Host Read Commands",
                                            "Host Write Commands",
                                            "Controller Busy Time",
                                            "Power Cycles",
                                            "Power On Hours",
                                            "Unsafe Shutdowns",
                                            "Media and Data Integrity Errors",
                                            "Number of Error Information Log Entries",
                                            "Warning Composite Temperature Time",
                                            "Critical Composite Temperature Time"};
    // This has to stop the test on a mismatch, because the loop below uses the slot count to index
    // `names`.
    ASSERT_EQ(r.AttributeCount, static_cast<int>(names.size()));
    // Runs past the used slots up to kSmartSlots, so that the unused ones are also checked to have
    // no name and no state.
    for (int slot = 0; slot < kSmartSlots; ++slot) {
        if (slot < r.AttributeCount) {
            EXPECT_EQ(r.AttrName[slot], names[slot]);
            EXPECT_EQ(r.AttrId[slot], slot + 1);
        } else {
            EXPECT_EQ(r.AttrName[slot], "") << slot;
            EXPECT_EQ(r.AttrState[slot], "") << slot;
        }
    }
    EXPECT_EQ(r.FailingCount, 0);
    EXPECT_EQ(r.WarningCount, 0);
    EXPECT_EQ(r.AttrState[slotNamed(r, "Critical Warning")], kStateOk);
    EXPECT_EQ(r.AttrState[slotNamed(r, "Available Spare")], kStateOk);
    EXPECT_EQ(r.AttrState[slotNamed(r, "Percentage Used")], kStateOk);
    EXPECT_EQ(r.AttrState[slotNamed(r, "Media and Data Integrity Errors")], kStateOk);
    // Fields that are merely reported get a state of their own instead of OK. The spare threshold
    // belongs to them: it is the limit the spare is judged by and is not judged itself.
    EXPECT_EQ(r.AttrState[slotNamed(r, "Data Units Read")], kStateAlwaysPasses);
    EXPECT_EQ(r.AttrState[slotNamed(r, "Available Spare Threshold")], kStateAlwaysPasses);
}

TEST(NvmeHealthLog, EachFieldLandsInItsOwnSlot)
{
    // Every field gets a value of its own, so a field read from the wrong offset shows.
    LogBuilder log;
    // The values 200, 201, 202 and so on are distinct and still fit in one byte, so narrow fields
    // hold them whole. The temperature keeps the builder's 313 K because its raw value is
    // converted and would not come back as written. Widths are cut to 8 for number(), which leaves
    // the upper half of the 128-bit counters at zero.
    for (std::size_t i = 0; i < kNvmeHealthFields.size(); ++i) {
        const NvmeHealthField& field = kNvmeHealthFields[i];
        if (field.offset != L::kCompositeTemperature) {
            log.number(field.offset, std::min<std::size_t>(field.width, 8), 200 + i);
        }
    }
    log.u8(L::kAvailableSpareThreshold, 7); // below the spare, so the spare stays OK
    const TSmartResult r = log.decoded();
    for (std::size_t i = 0; i < kNvmeHealthFields.size(); ++i) {
        // Two fields depart from the 200 + i pattern: the temperature, which reads 40 from 313 K,
        // and the threshold, which was overwritten with 7.
        const std::int64_t expected = kNvmeHealthFields[i].offset == L::kCompositeTemperature ? 40
                                      : kNvmeHealthFields[i].offset == L::kAvailableSpareThreshold
                                          ? 7
                                          : static_cast<std::int64_t>(200 + i);
        EXPECT_EQ(r.AttrRaw[i], expected) << kNvmeHealthFields[i].name;
    }
    // Power cycles and power-on hours are fields 10 and 11 of the table, hence 210 and 211. Both
    // must reach the headline members as well as their slots.
    EXPECT_EQ(r.PowerCycles, 210);
    EXPECT_EQ(r.HoursRunning, 211) << "the log's hours, not one more";
}

// One change to the healthy log and the state it should give one slot. The other slots are
// expected to stay free of bad states.
struct StateCase {
    // Becomes the test's name, so it must be unique and made only of letters, digits and
    // underscores.
    const char* what;
    // Also decides how the value is written: offsets from 32 up are filled as 128-bit counters,
    // lower ones as single bytes.
    std::size_t offset;
    std::uint64_t value;
    std::uint64_t high; // upper 64 bits of a 128-bit counter
    // Must match the decoder's slot name exactly, or slotNamed reports a failure.
    std::string_view slot;
    std::string_view state;
};

class NvmeStateRule : public ::testing::TestWithParam<StateCase> {};

TEST_P(NvmeStateRule, JudgedAtItsBoundary)
{
    const StateCase& c = GetParam();
    LogBuilder log;
    // Only one-byte fields and 128-bit counters suit this split. The two-byte temperature lies
    // below 32 and would get just its low byte, and a narrower field above 32 would have its
    // neighbours overwritten. `high` is ignored for the single bytes.
    if (c.offset >= 32) {
        log.counter(c.offset, c.value, c.high);
    } else {
        log.u8(c.offset, static_cast<std::uint8_t>(c.value));
    }
    const TSmartResult r = log.decoded();
    EXPECT_EQ(r.AttrState[slotNamed(r, c.slot)], c.state);
    // With a single field changed, the totals can only be 0 or 1, which shows that a bad state is
    // counted once and under the right heading.
    EXPECT_EQ(r.FailingCount, c.state == kStateFailingNow ? 1 : 0);
    EXPECT_EQ(r.WarningCount, c.state == kStateWarning ? 1 : 0);
    for (int slot = 0; slot < r.AttributeCount; ++slot) {
        if (r.AttrName[slot] != c.slot) {
            EXPECT_FALSE(IsBadState(r.AttrState[slot])) << r.AttrName[slot];
        }
    }
}

// The threshold is 10 throughout.
INSTANTIATE_TEST_SUITE_P(
    Cases, NvmeStateRule,
    ::testing::Values(
        StateCase{"spare_above", L::kAvailableSpare, 11, 0, "Available Spare", kStateOk},
        StateCase{"spare_at_threshold", L::kAvailableSpare, 10, 0, "Available Spare", kStateOk},
        StateCase{"spare_below", L::kAvailableSpare, 9, 0, "Available Spare", kStateFailingNow},
        StateCase{"spare_none", L::kAvailableSpare, 0, 0, "Available Spare", kStateFailingNow},
        StateCase{"used_99", L::kPercentageUsed, 99, 0, "Percentage Used", kStateOk},
        StateCase{"used_100", L::kPercentageUsed, 100, 0, "Percentage Used", kStateWarning},
        StateCase{"used_255", L::kPercentageUsed, 255, 0, "Percentage Used", kStateWarning},
        StateCase{"media_0", L::kMediaErrors, 0, 0, "Media and Data Integrity Errors", kStateOk},
        StateCase{"media_1", L::kMediaErrors, 1, 0, "Media and Data Integrity Errors",
                  kStateWarning},
        StateCase{"media_only_high_bits", L::kMediaErrors, 0, 1, "Media and Data Integrity Errors",
                  kStateWarning},
        StateCase{"warning_bit0", L::kCriticalWarning, 0x01, 0, "Critical Warning",
                  kStateFailingNow},
        StateCase{"warning_bit1", L::kCriticalWarning, 0x02, 0, "Critical Warning",
                  kStateFailingNow},
        StateCase{"warning_bit2", L::kCriticalWarning, 0x04, 0, "Critical Warning",
                  kStateFailingNow},
        StateCase{"warning_bit3", L::kCriticalWarning, 0x08, 0, "Critical Warning",
                  kStateFailingNow},
        StateCase{"warning_bit4", L::kCriticalWarning, 0x10, 0, "Critical Warning",
                  kStateFailingNow},
        StateCase{"warning_bit5", L::kCriticalWarning, 0x20, 0, "Critical Warning",
                  kStateFailingNow},
        StateCase{"warning_bit6", L::kCriticalWarning, 0x40, 0, "Critical Warning",
                  kStateFailingNow},
        StateCase{"warning_bit7", L::kCriticalWarning, 0x80, 0, "Critical Warning",
                  kStateFailingNow}),
    [](const auto& info) { return std::string(info.param.what); });

// The spare of 4 against a threshold of 10 and the set warning byte are counted separately, even
// though that warning bit reports the same low spare. Wear of 120 and 3 media errors make the two
// warnings, so neither kind of count hides the other.
TEST(NvmeHealthLog, SpareBelowThresholdAndCriticalWarningCountAsTwoFailures)
{
    const TSmartResult r = LogBuilder()
                               .u8(L::kAvailableSpare, 4)
                               .u8(L::kCriticalWarning, 0x01)
                               .u8(L::kPercentageUsed, 120)
                               .counter(L::kMediaErrors, 3)
                               .decoded();
    EXPECT_EQ(r.FailingCount, 2);
    EXPECT_EQ(r.WarningCount, 2);
}

TEST(NvmeHealthLog, TemperatureInCelsiusAndZeroKelvinAsNotReported)
{
    // Zero kelvin must give 0 and not -273. The top value, 65535 - 273 = 65262, shows that a large
    // reading is passed on without clamping or turning negative.
    for (const auto& [kelvin, celsius] : std::vector<std::pair<std::uint16_t, int>>{
             {0, 0}, {313, 40}, {323, 50}, {273 + 85, 85}, {0xFFFF, 0xFFFF - 273}}) {
        const TSmartResult r = LogBuilder().u16(L::kCompositeTemperature, kelvin).decoded();
        EXPECT_EQ(r.Temperature, celsius) << kelvin;
        EXPECT_EQ(r.AttrRaw[slotNamed(r, "Composite Temperature")], celsius) << kelvin;
        EXPECT_EQ(r.TemperatureHigh, 0);
        EXPECT_EQ(r.TemperatureLow, 0);
    }
}

TEST(NvmeHealthLog, CountersAreClampedNotWrapped)
{
    struct Case {
        std::uint64_t low, high;
        std::int64_t raw;
        std::int32_t headline;
    };
    // 2^63 is the first count a signed 64-bit value can't hold; one less is exactly kInt64Max and
    // must come through unchanged.
    const std::uint64_t two63 = std::uint64_t{1} << 63;
    // The cases step over each limit. At 2^31 the raw value is still exact while the headline
    // already stops at kInt32Max. In {5, 1} the low half alone would read as a harmless 5, so a
    // non-zero upper half must force the maximum.
    for (const Case& c :
         {Case{12345, 0, 12345, 12345}, Case{std::uint64_t{kInt32Max}, 0, kInt32Max, kInt32Max},
          Case{std::uint64_t{kInt32Max} + 1, 0, std::int64_t{kInt32Max} + 1, kInt32Max},
          Case{two63 - 1, 0, kInt64Max, kInt32Max}, Case{two63, 0, kInt64Max, kInt32Max},
          Case{5, 1, kInt64Max, kInt32Max}, // 2^64 + 5
          Case{0, ~std::uint64_t{0}, kInt64Max, kInt32Max}}) {
        const TSmartResult r = LogBuilder()
                                   .counter(L::kPowerOnHours, c.low, c.high)
                                   .counter(L::kPowerCycles, c.low, c.high)
                                   .counter(144, c.low, c.high) // unsafe shutdowns
                                   .decoded();
        EXPECT_EQ(r.HoursRunning, c.headline) << c.low << " " << c.high;
        EXPECT_EQ(r.PowerCycles, c.headline) << c.low << " " << c.high;
        EXPECT_EQ(r.AttrRaw[slotNamed(r, "Power On Hours")], c.raw);
        EXPECT_EQ(r.AttrRaw[slotNamed(r, "Power Cycles")], c.raw);
        EXPECT_EQ(r.AttrRaw[slotNamed(r, "Unsafe Shutdowns")], c.raw);
    }
}

TEST(NvmeIdentity, TrimmedTextsAndTotalCapacity)
{
    NvmeIdentifyData identify{};
    // Pads the whole field with blanks before copying the text to its start. The text must not be
    // longer than the field, since the copy isn't limited and would run into what follows.
    const auto put = [&identify](std::size_t offset, std::size_t length, std::string_view text) {
        std::fill_n(identify.begin() + static_cast<std::ptrdiff_t>(offset), length, ' ');
        std::copy(text.begin(), text.end(), identify.begin() + static_cast<std::ptrdiff_t>(offset));
    };
    using I = NvmeIdentifyLayout;
    // The blanks in front check that trimming works at both ends, as the padding only tests the
    // far one.
    put(I::kSerialOffset, I::kSerialLength, "  S4EWNX0R123456");
    put(I::kModelOffset, I::kModelLength, "Samsung SSD 970 EVO Plus 1TB");
    put(I::kFirmwareOffset, I::kFirmwareLength, "2B2QEXM7");
    identify[I::kModelOffset + I::kModelLength - 1] = 0; // a zero byte is trimmed like a blank
    const std::uint64_t capacity = 1'000'204'886'016;
    // Fills the low 8 bytes of the capacity, lowest byte first; the bytes above them stay zero
    // until the overflow check further down.
    for (int i = 0; i < 8; ++i) {
        identify[I::kTotalCapacityOffset + i] = static_cast<std::uint8_t>(capacity >> (8 * i));
    }
    TSmartResult r;
    DecodeNvmeIdentity(identify, r);
    EXPECT_EQ(r.SerialNumber, "S4EWNX0R123456");
    EXPECT_EQ(r.ModelNumber, "Samsung SSD 970 EVO Plus 1TB");
    EXPECT_EQ(r.FirmwareRev, "2B2QEXM7");
    EXPECT_EQ(r.TotalBytes, static_cast<std::int64_t>(capacity));
    EXPECT_EQ(r.DeviceNumber, 0);

    identify[I::kTotalCapacityOffset + 8] = 1; // beyond 2^64 bytes
    // Decodes into the same result again, so the total must be replaced by the clamped value and
    // not left at the earlier capacity.
    DecodeNvmeIdentity(identify, r);
    EXPECT_EQ(r.TotalBytes, kInt64Max);
}

// The logs recorded from QEMU's NVMe controller, read through the replaying fake, against
// smartctl's decoding of the same controller in the same boot.
class QemuNvmeRecording : public ::testing::TestWithParam<std::string> {};

TEST_P(QemuNvmeRecording, ReadMatchesSmartctl)
{
    const fs::path folder = fs::path(TOVALIN_FIXTURES) / "nvme" / GetParam();
    std::ifstream file(folder / "smartctl.json");
    const nlohmann::json smartctl = nlohmann::json::parse(file);
    // Reading a const JSON object with [] requires the key to exist, so a recording's
    // smartctl.json needs each key looked up this way.
    const nlohmann::json& health = smartctl["nvme_smart_health_information_log"];

    FakeDriveIo io(folder);
    TSmartResult r;
    std::string errorText;
    // Goes through the full reading path and not just the decoder, so identity and health log have
    // to arrive together in one result.
    ASSERT_TRUE(ReadSmartResult(io, 0, r, errorText)) << errorText;
    EXPECT_EQ(errorText, "");
    EXPECT_EQ(r.ModelNumber, smartctl["model_name"]);
    EXPECT_EQ(r.SerialNumber, smartctl["serial_number"]);
    EXPECT_EQ(r.FirmwareRev, smartctl["firmware_version"]);
    EXPECT_EQ(r.TotalBytes, smartctl.value("nvme_total_capacity", 0));
    EXPECT_EQ(r.Temperature, smartctl["temperature"]["current"]);
    EXPECT_EQ(r.HoursRunning, smartctl["power_on_time"]["hours"]);
    EXPECT_EQ(r.PowerCycles, smartctl["power_cycle_count"]);

    // smartctl's keys in slot order: the position alone pairs a key with a slot, so the order must
    // follow the decoder's field table.
    const std::vector<const char*> keys = {
        "critical_warning",          "temperature",       "available_spare",
        "available_spare_threshold", "percentage_used",   "data_units_read",
        "data_units_written",        "host_reads",        "host_writes",
        "controller_busy_time",      "power_cycles",      "power_on_hours",
        "unsafe_shutdowns",          "media_errors",      "num_err_log_entries",
        "warning_temp_time",         "critical_comp_time"};
    ASSERT_EQ(r.AttributeCount, static_cast<int>(keys.size()));
    for (std::size_t slot = 0; slot < keys.size(); ++slot) {
        // The temperature needs no special case here, because both the slot and smartctl's figure
        // are in °C.
        EXPECT_EQ(r.AttrRaw[slot], health[keys[slot]].get<std::int64_t>()) << keys[slot];
    }
    EXPECT_EQ(r.FailingCount == 0, smartctl["smart_status"]["passed"].get<bool>());
    // Slot 0 is the critical warning, where any non-zero byte counts as failing.
    EXPECT_EQ(r.AttrState[0], health["critical_warning"] == 0 ? kStateOk : kStateFailingNow);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, QemuNvmeRecording,
    ::testing::Values("QEMU_NVMe_Ctrl--TVN-0001", "QEMU_NVMe_Ctrl--TVN-0002-WARN"),
    [](const auto& info) {
        std::string name = info.param;
        // GoogleTest doesn't accept dashes in test names, so "QEMU_NVMe_Ctrl--TVN-0001" becomes
        // "QEMU_NVMe_Ctrl__TVN_0001". The folder itself is still found by the unchanged parameter.
        // The cast matters because std::isalnum is undefined for negative char values.
        std::replace_if(
            name.begin(), name.end(),
            [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name;
    });

} // namespace
} // namespace tovalin
