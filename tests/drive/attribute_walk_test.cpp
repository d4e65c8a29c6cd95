// SPDX-License-Identifier: GPL-3.0-or-later
// The attribute walk and its judgement, on sectors built for each case.

#include "drive/attribute_walk.h"
#include "support/sector_builder.h"

#include <gtest/gtest.h>

namespace tovalin {
namespace {

using testing::AttributeSpec;
using testing::SectorBuilder;

// Starts from a new result on every call, so values and counters from one walk can't leak into the
// next. WalkAttributeTable fills in the result it is handed.
TSmartResult walk(const SectorBuilder& drive)
{
    TSmartResult result;
    WalkAttributeTable(drive.attributes(), drive.thresholds(), result);
    return result;
}

struct StateCase {
    const char* name;
    // The entries before the last set the scene, because an earlier slot can change the scale on
    // which later ones are judged.
    std::vector<AttributeSpec> table; // the judged attribute is the last one
    std::string_view state;
};

// Each StateCase becomes a test of its own, named after the case, so a failure points to the rule
// that broke.
class AttributeState : public ::testing::TestWithParam<StateCase> {};

TEST_P(AttributeState, IsJudgedAsExpected)
{
    SectorBuilder drive;
    for (const auto& attribute : GetParam().table) {
        drive.add(attribute);
    }
    const TSmartResult r = walk(drive);
    // Slots are filled in table order without gaps, so the last entry added is at AttributeCount -
    // 1. This needs at least one entry in the case's table.
    const int last = r.AttributeCount - 1;
    EXPECT_EQ(r.AttrState[last], GetParam().state);

    int failing = 0;
    int warning = 0;
    for (int slot = 0; slot < r.AttributeCount; ++slot) {
        // Both failing states go into the one FailingCount. Counting again from the state texts
        // keeps the two counters tied to what was stored per slot.
        failing += r.AttrState[slot] == "Failing Now" || r.AttrState[slot] == "Failed In Past";
        warning += r.AttrState[slot] == "Warning";
    }
    EXPECT_EQ(r.FailingCount, failing);
    EXPECT_EQ(r.WarningCount, warning);
}

// {id, preFailure, current, worst, threshold, raw}
const AttributeSpec kSpinUpHigh{3, true, 231, 231, 0, 0};
const AttributeSpec kStartStopAtLimit{4, false, 230, 230, 0, 0};

// The cases fix the order of the rules. An entry without the pre-failure flag or with threshold 0
// passes whatever its values. Next comes current below threshold, then worst below threshold, and
// only then the warnings. So current 40 with worst 30 and threshold 36 is "Failed In Past", though
// 40 is also under the bound of 68. A value of 231 moves the scale from 100 to 253 and 230 does
// not; on the higher scale threshold 36 has bound 144, so 143 warns. Test names must be unique and
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Judgement, AttributeState,
    ::testing::Values(
        StateCase{"ReallocatedRaw500IsOk", {{5, true, 100, 100, 36, 500}}, "OK"},
        StateCase{"ReallocatedRaw501Warns", {{5, true, 100, 100, 36, 501}}, "Warning"},
        // Upper bytes packed with other data: only the low 16 bits are the count.
        StateCase{"PackedReallocatedRawCountsItsLowBits",
                  {{5, true, 100, 100, 36, 0xD0'0000'0000}},
                  "OK"},
        StateCase{"PackedReallocatedRawWarnsOnItsLowBits",
                  {{5, true, 100, 100, 36, 0xD0'0000'01F5}},
                  "Warning"},
        StateCase{"RawOver500OnlyMattersForId5", {{196, true, 100, 100, 36, 9999}}, "OK"},
        StateCase{"NoPreFailureAlwaysPasses", {{5, false, 1, 1, 36, 9999}}, "Always passes"},
        StateCase{"ThresholdZeroAlwaysPasses", {{1, true, 1, 1, 0, 0}}, "Always passes"},
        StateCase{"BelowBoundWarns", {{1, true, 67, 100, 36, 0}}, "Warning"},
        StateCase{"AtBoundIsOk", {{1, true, 68, 100, 36, 0}}, "OK"},
        StateCase{"BelowThresholdFailsNow", {{1, true, 35, 100, 36, 0}}, "Failing Now"},
        StateCase{"AtThresholdIsNotFailing", {{1, true, 36, 100, 36, 0}}, "Warning"},
        StateCase{"WorstBelowThresholdFailedInPast", {{1, true, 40, 30, 36, 0}}, "Failed In Past"},
        StateCase{"FailingNowBeatsFailedInPast", {{1, true, 10, 5, 36, 0}}, "Failing Now"},
        StateCase{"Threshold99NeverWarnsAt100", {{1, true, 99, 99, 99, 0}}, "OK"},
        StateCase{
            "SpinUpAbove230RaisesCeiling", {kSpinUpHigh, {1, true, 100, 100, 36, 0}}, "Warning"},
        // Bound 160 on the 100 scale, 236 on the 253 scale.
        StateCase{"CeilingAppliesToItsOwnSlot", {{3, true, 231, 231, 220, 0}}, "Warning"},
        StateCase{
            "StartStopAt230KeepsCeiling", {kStartStopAtLimit, {1, true, 100, 100, 36, 0}}, "OK"},
        StateCase{"CeilingNeverFallsBack",
                  {kSpinUpHigh, {4, false, 100, 100, 0, 0}, {1, true, 143, 143, 36, 0}},
                  "Warning"},
        StateCase{"UnknownIdIsJudgedToo", {{170, true, 38, 100, 55, 0}}, "Failing Now"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AttributeWalk, EarlierSlotBeforeCeilingSwitchStaysOk)
{
    SectorBuilder drive;
    // The order of the two entries is the point. Slot 0 is judged on the 100 scale, where 100 is
    // above the bound of 68. Slot 1 then raises the scale, on which 100 would warn, but slots
    // already judged are not gone over again.
    drive.add({1, true, 100, 100, 36, 0}).add(kSpinUpHigh);
    const TSmartResult r = walk(drive);
    EXPECT_EQ(r.AttrState[0], "OK");
}

TEST(AttributeWalk, TableEndsAtFirstIdZero)
{
    SectorBuilder drive;
    // put() places an entry in slot 3 and leaves slot 2 zero. If the walk went past the gap, the
    // raw value 77 would turn up as 78 in HoursRunning.
    drive.add({1}).add({3}).put(3, {9, false, 100, 100, 0, 77});
    const TSmartResult r = walk(drive);
    EXPECT_EQ(r.AttributeCount, 2);
    EXPECT_EQ(r.AttrId[2], 0);
    EXPECT_EQ(r.HoursRunning, 0); // the entry after the gap is not part of the table
}

TEST(AttributeWalk, ThirtyEntriesFillThirtySlotsAndNoMore)
{
    SectorBuilder drive;
    for (int i = 0; i < 30; ++i) {
        // The ids run from 100 to 129, none of them 0, so only the size of the table can end the
        // walk. The cast is needed because braces don't allow an int to narrow to a byte.
        drive.add({static_cast<std::uint8_t>(100 + i), false});
    }
    const TSmartResult r = walk(drive);
    EXPECT_EQ(r.AttributeCount, 30);
    EXPECT_EQ(r.AttrId[29], 129);
    // The result's arrays are longer than the table, and the slots after the thirtieth must keep
    // their initial values.
    EXPECT_EQ(r.AttrId[30], 0);
    EXPECT_EQ(r.AttrName[31], "");
}

TEST(AttributeWalk, SlotFieldsComeFromTheirEntries)
{
    SectorBuilder drive;
    // Every field has a different value, so a mix-up between current, worst and threshold would be
    // seen. In the flags, 18h holds the two bits read back as AttrErrorRate and AttrEventCount.
    drive.add({194, false, 40, 55, 7, 0x0000'0014'0028, 0x18 | 0x20});
    const TSmartResult r = walk(drive);
    EXPECT_EQ(r.AttrName[0], "Temperature Celcius");
    EXPECT_FALSE(r.AttrPreFailure[0]);
    EXPECT_TRUE(r.AttrErrorRate[0]);
    EXPECT_TRUE(r.AttrEventCount[0]);
    EXPECT_EQ(r.AttrCurrent[0], 40);
    EXPECT_EQ(r.AttrWorst[0], 55);
    EXPECT_EQ(r.AttrThreshold[0], 7);
    // AttrRaw keeps the whole raw value, even for the temperature attribute, where the low word
    // alone is the 40 degrees.
    EXPECT_EQ(r.AttrRaw[0], 0x14'0028);
}

TEST(AttributeWalk, ThresholdsPairByPositionNotById)
{
    SectorBuilder drive;
    drive.add({1, true, 50, 50, 60, 0});
    // Takes a copy so that one byte can be changed, which is also why the test calls
    // WalkAttributeTable itself instead of going through walk().
    Sector thresholds = drive.thresholds();
    thresholds[kSmartTableOffset] = 99; // a different id in the threshold entry
    TSmartResult r;
    WalkAttributeTable(drive.attributes(), thresholds, r);
    // The threshold is still found although the ids differ, and it is used in the judgement:
    // current 50 is below 60.
    EXPECT_EQ(r.AttrThreshold[0], 60);
    EXPECT_EQ(r.AttrState[0], "Failing Now");
}

TEST(AttributeWalk, RawValueIsLittleEndianOverSixBytes)
{
    SectorBuilder drive;
    drive.add({7, false, 100, 100, 0, 0x10}).add({8, false, 100, 100, 0, 0x100});
    // The largest value six bytes can hold, 2 to the power 48 minus 1. It doesn't fit in 32 bits,
    // so the raw field has to be wider.
    drive.add({227, false, 100, 100, 0, 0xFFFF'FFFF'FFFF});
    const TSmartResult r = walk(drive);
    EXPECT_EQ(r.AttrRaw[0], 16);
    EXPECT_EQ(r.AttrRaw[1], 256);
    EXPECT_EQ(r.AttrRaw[2], 281474976710655);
}

struct HeadlineCase {
    std::uint8_t id;
    std::uint64_t raw;
    // A pointer to member names the result field to check, so one loop can cover hours,
    // reallocated sectors and power cycles.
    std::int32_t TSmartResult::*field;
    std::int32_t expected;
};

TEST(AttributeWalk, HeadlineValuesOnlyFromRawInRange)
{
    // A raw value counts only from 1 to 2147483646; outside that the field stays 0. Hours are
    // stored as raw plus 1, so the upper limit gives 2147483647, the most an int32 can hold, and
    // one more would overflow. The same limit applies to reallocated sectors, which are stored
    // unchanged.
    const HeadlineCase cases[] = {
        {9, 0, &TSmartResult::HoursRunning, 0},
        {9, 1, &TSmartResult::HoursRunning, 2},
        {9, 2147483646, &TSmartResult::HoursRunning, 2147483647},
        {9, 2147483647, &TSmartResult::HoursRunning, 0},
        {9, 0x0001'0000'0000, &TSmartResult::HoursRunning, 0},
        {5, 12, &TSmartResult::ReallocatedSectors, 12},
        {5, 2147483647, &TSmartResult::ReallocatedSectors, 0},
        {12, 2264, &TSmartResult::PowerCycles, 2264},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("id " + std::to_string(c.id) + " raw " + std::to_string(c.raw));
        SectorBuilder drive;
        drive.add({c.id, false, 100, 100, 0, c.raw});
        EXPECT_EQ(walk(drive).*c.field, c.expected);
    }
}

TEST(AttributeWalk, RepeatedIdKeepsValueWhenLaterRawIsOutOfRange)
{
    SectorBuilder drive;
    // The second entry's raw 0 is out of range, so it is ignored and does not reset the 40 already
    // stored.
    drive.add({12, false, 100, 100, 0, 40}).add({12, false, 100, 100, 0, 0});
    EXPECT_EQ(walk(drive).PowerCycles, 40);
}

struct TemperatureCase {
    std::uint8_t current;
    std::uint8_t worst;
    std::uint64_t raw;
    std::int32_t temperature, low, high;
};

TEST(AttributeWalk, TemperatureFromAttribute194)
{
    // The raw value is read as 16-bit words: temperature, low, high. In the first row 28h, 14h and
    // 37h give 40, 20 and 55. When the temperature equals the current value, the high comes from
    // worst instead, as in the last row, where the third word is 0 and the high is 49.
    const TemperatureCase cases[] = {
        {100, 100, 0x0037'0014'0028, 40, 20, 55}, // bytes 28 00 14 00 37 00
        {40, 55, 0x28, 40, 0, 55},                // temperature equals current: high = worst
        {30, 49, 0x0000'0031'001E, 30, 49, 49},
    };
    for (const auto& c : cases) {
        SectorBuilder drive;
        drive.add({194, false, c.current, c.worst, 0, c.raw});
        const TSmartResult r = walk(drive);
        EXPECT_EQ(r.Temperature, c.temperature);
        EXPECT_EQ(r.TemperatureLow, c.low);
        EXPECT_EQ(r.TemperatureHigh, c.high);
    }
}

TEST(AttributeWalk, LastTemperatureAttributeWinsAndNoneGivesZero)
{
    SectorBuilder twice;
    twice.add({194, false, 100, 100, 0, 30}).add({194, false, 100, 100, 0, 45});
    EXPECT_EQ(walk(twice).Temperature, 45);

    SectorBuilder none;
    // Attribute 190 is no source for the temperature, so its raw 31 must not appear.
    none.add({190, false, 69, 69, 50, 31});
    EXPECT_EQ(walk(none).Temperature, 0);
}

TEST(AttributeWalk, WarningBoundTable)
{
    // Each row is threshold, bound on the 100 scale, bound on the 253 scale. The bound lies
    // halfway between threshold and scale, rounded down: (21 + 100) / 2 = 60 and (36 + 253) / 2 =
    // 144. A threshold above the scale gives a bound below itself, as 140 gives 120.
    const int table[][3] = {{6, 53, 129},  {21, 60, 137}, {36, 68, 144},  {50, 75, 151},
                            {97, 98, 175}, {99, 99, 176}, {140, 120, 196}};
    for (const auto& row : table) {
        EXPECT_EQ(WarningBound(row[0], 100), row[1]) << row[0];
        EXPECT_EQ(WarningBound(row[0], 253), row[2]) << row[0];
    }
}

} // namespace
} // namespace tovalin
