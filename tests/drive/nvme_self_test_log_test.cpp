// SPDX-License-Identifier: GPL-3.0-or-later
// The NVMe Device Self-test log (06h) and the Identify Controller fields that say whether and how
// long a controller tests itself, decoded from built pages.

#include "drive/nvme_self_test_log.h"

#include <gtest/gtest.h>

namespace tovalin {
namespace {

// An entry takes 28 bytes and the first follows a 4-byte header, so the 20 entries end at byte 4 +
// 20 * 28 = 564.
constexpr std::size_t kEntry = 28;

// A result of Fh in the low four bits marks an entry as unused. A page of plain zeros would not do
// as an empty log, because result 0 means a test that completed without error.
NvmeSelfTestLogPage EmptyLog()
{
    NvmeSelfTestLogPage page{};
    for (std::size_t entry = 0; entry < 20; ++entry) {
        page[4 + entry * kEntry] = 0x0F;
    }
    return page;
}

// The first byte holds the test's code in its high four bits and the result in its low four. Hours
// and LBA are eight bytes each, low byte first: for entry 1, which starts at byte 32, the hours
// lie at 36 to 43 and the LBA at 48 to 55. An entry number must stay below 20 to fit the page.
void PutEntry(NvmeSelfTestLogPage& page, std::size_t entry, std::uint8_t codeAndResult,
              std::uint8_t valid, std::uint64_t hours, std::uint64_t lba)
{
    const std::size_t at = 4 + entry * kEntry;
    page[at] = codeAndResult;
    page[at + 2] = valid;
    for (std::size_t i = 0; i < 8; ++i) {
        page[at + 4 + i] = static_cast<std::uint8_t>(hours >> (8 * i));
        page[at + 16 + i] = static_cast<std::uint8_t>(lba >> (8 * i));
    }
}

TEST(NvmeSelfTestLog, ResultsNewestFirstWithTheFailingLbaOnlyWhereValidAndFailed)
{
    // Entry 3 keeps its unused mark, so entries 0, 1, 2 and 4 have to come out as four results
    // without a gap. A decoder that stopped at the first unused entry would lose the last one.
    NvmeSelfTestLogPage page = EmptyLog();
    PutEntry(page, 0, 0x27, 0x02, 1200, 0x123456789); // extended, failed segments, LBA valid
    PutEntry(page, 1, 0x25, 0x00, 1100, 0x99);        // extended, fatal error, LBA not valid
    PutEntry(page, 2, 0x10, 0x02, 1000, 0x77);        // short, passed: the LBA is a leftover
    PutEntry(page, 4, 0x11, 0x00, 900, 0);            // after an unused entry: still read
    const NvmeSelfTestLog log = DecodeNvmeSelfTestLog(page);
    EXPECT_FALSE(log.running);
    // The loop below takes its bound from the decoded entries and uses it to index the expected
    // table, so a longer list must end the test here.
    ASSERT_EQ(log.entries.size(), 4u);
    struct Expected {
        const char* type;
        const char* status;
        std::uint32_t hours;
        std::optional<std::uint64_t> lba;
        bool failed;
    };
    // An LBA is expected only in the first row, where the valid bit is set and the test failed.
    // The third row has the bit but passed, the second failed without the bit. An aborted test
    // does not count as failed.
    const Expected expected[] = {
        {"Extended", "Completed: failed segments", 1200, 0x123456789, true},
        {"Extended", "Fatal or unknown test error", 1100, std::nullopt, true},
        {"Short", "Completed without error", 1000, std::nullopt, false},
        {"Short", "Aborted: Self-test command", 900, std::nullopt, false},
    };
    for (std::size_t i = 0; i < log.entries.size(); ++i) {
        const SelfTestEntry& got = log.entries[i];
        EXPECT_EQ(got.typeText, expected[i].type) << i;
        EXPECT_EQ(got.statusText, expected[i].status) << i;
        EXPECT_EQ(got.lifetimeHours, expected[i].hours) << i;
        EXPECT_EQ(got.firstFailingLba, expected[i].lba) << i;
        EXPECT_EQ(NvmeSelfTestFailed(got.status), expected[i].failed) << i;
    }
}

TEST(NvmeSelfTestLog, TheTestRunningAndItsCompletion)
{
    struct Case {
        std::uint8_t operation, completion;
        bool running;
        int percent;
    };
    // Operation 0 means no test is running, so the 55 beside it is ignored. Bit 7 of the
    // completion byte is not part of the percentage: 0x80 | 99 gives 99. The value 0x7F is 127 and
    // is held at 100. Operation 0xE counts as running like the short and extended tests.
    const Case cases[] = {{0x0, 55, false, 0},
                          {0x1, 10, true, 10},
                          {0x2, 0x80 | 99, true, 99},
                          {0xE, 0x7F, true, 100}};
    for (const Case& c : cases) {
        NvmeSelfTestLogPage page = EmptyLog();
        page[0] = c.operation;
        page[1] = c.completion;
        const NvmeSelfTestLog log = DecodeNvmeSelfTestLog(page);
        EXPECT_EQ(log.running, c.running) << int(c.operation);
        EXPECT_EQ(log.completionPercent, c.percent) << int(c.operation);
        EXPECT_TRUE(log.entries.empty());
    }
}

TEST(NvmeSelfTestAbilities, FromOacsBitFourAndTheExtendedTestTime)
{
    NvmeIdentifyData identify{};
    // A zeroed page has bit 4 of OACS clear, so it offers no self-test.
    EXPECT_FALSE(NvmeSelfTestAbilities(identify).shortAndExtended);
    identify[kNvmeOacsOffset] = 0x10;
    SelfTestAbilities abilities = NvmeSelfTestAbilities(identify);
    EXPECT_TRUE(abilities.shortAndExtended);
    EXPECT_FALSE(abilities.conveyance);
    // The 2 minutes appear although the page was given no time at all: the short test's length
    // does not come from the page.
    EXPECT_EQ(abilities.shortMinutes, 2);
    // A time field of 0 gives an empty optional and not a test of zero minutes.
    EXPECT_FALSE(abilities.extendedMinutes); // not told
    // The extended time is in minutes, low byte first: 0x012C is 300.
    identify[kNvmeEdsttOffset] = 0x2C;
    identify[kNvmeEdsttOffset + 1] = 0x01;
    EXPECT_EQ(NvmeSelfTestAbilities(identify).extendedMinutes, 300);
}

} // namespace
} // namespace tovalin
