// SPDX-License-Identifier: GPL-3.0-or-later
// The generic walk every log page decoder builds on: the page header checked against what was
// asked, parameters of any length, and counters of every width.

#include "drive/scsi_log_page.h"
#include "support/scsi_page_builder.h"

#include <gtest/gtest.h>

namespace tovalin {
namespace {

using testing::BigEndian;
using testing::Bytes;
using testing::LogPageBuilder;
using P = ScsiLogPageCode;

// The page mixes a 2-byte counter, an empty value, an 8-byte counter and a 250-byte value, so a
// walk that assumes one parameter size loses its place.
TEST(ScsiLogPage, WalksParametersOfAnyLength)
{
    Bytes answer = LogPageBuilder(0x03)
                       .counter(0x0000, 7, 2)
                       .parameter(0x8000, {}) // a vendor's, empty
                       .parameter(0x0006, BigEndian(0x0102030405060708, 8))
                       .parameter(0x0100, Bytes(250, 0xAA))
                       .bytes();
    // The walk has to stop at the length in the page header, not at the end of the buffer;
    // otherwise the EEh filler would be read as more parameters.
    answer.resize(answer.size() + 100, 0xEE); // the rest of the allocation length
    const ScsiLogPage page = DecodeScsiLogPage(answer, P::ReadErrors);
    ASSERT_EQ(page.errorText, "");
    ASSERT_EQ(page.parameters.size(), 4u);
    EXPECT_EQ(page.parameters[0].control, 0x02);
    EXPECT_EQ(page.parameters[1].code, 0x8000);
    EXPECT_TRUE(page.parameters[1].value.empty());
    EXPECT_EQ(page.parameters[3].value.size(), 250u);
    // The body leaves out the 4-byte page header and the filler: 6 + 4 + 12 + 254 = 276 of the 380
    // bytes.
    EXPECT_EQ(page.body.size(), answer.size() - 4 - 100);
    EXPECT_EQ(page.counter(0x0006), 0x0102030405060708u);
    EXPECT_EQ(page.counter(0x0000), 7u);
    EXPECT_EQ(page.find(0x0005), nullptr);
    // A parameter that is absent gives nullopt rather than 0, so callers can tell "not counted"
    // from "none counted".
    EXPECT_EQ(page.counter(0x0005), std::nullopt);

    // A header followed by nothing is a valid page: no parameters, and no error either.
    const ScsiLogPage empty = DecodeScsiLogPage(LogPageBuilder(0x03).bytes(), P::ReadErrors);
    EXPECT_EQ(empty.errorText, "");
    EXPECT_TRUE(empty.parameters.empty());
}

TEST(ScsiLogPage, RefusesAPageItCannotTrust)
{
    struct Case {
        const char* name;
        Bytes answer;
        P page;
        std::uint8_t subpage;
        const char* error;
    };
    // Ten bytes: the page header, a 4-byte parameter header and a 2-byte value, so the header says
    // 6 follow. Dropping the last byte while the header stays as it was gives the "6 follow, 5
    // came" case.
    const Bytes good = LogPageBuilder(0x0D).counter(0x0000, 40, 2).bytes();
    Bytes cut = good;
    cut.pop_back();
    const Case cases[] = {
        {"3 bytes",
         {0x0D, 0x00, 0x00},
         P::Temperature,
         0,
         "The log page 0Dh answer is 3 bytes long, shorter than its 4-byte header"},
        {"cut short by its allocation length", cut, P::Temperature, 0,
         "The log page 0Dh is cut short: its header says 6 bytes follow, 5 came"},
        {"another page", good, P::StartStopCycles, 0, "The answer is log page 0Dh, not 0Eh"},
        {"the page without its subpage", good, P::Temperature, 1,
         "The answer is log page 0Dh, not 0Dh/01h"},
        {"a subpage not asked for", LogPageBuilder(0x0D, 0x01).bytes(), P::Temperature, 0,
         "The answer is log page 0Dh/01h, not 0Dh"},
        {"a parameter's length runs past the page",
         LogPageBuilder(0x0D).counter(0x0000, 40, 2).parameter(0x0001, {0, 55}, 3).bytes(),
         P::Temperature, 0, "Log page 0Dh parameter 0001h runs past the end of the page"},
        {"the page ends inside a parameter's header",
         LogPageBuilder(0x0D).counter(0x0000, 40, 2).raw({0x00, 0x01, 0x03}).bytes(),
         P::Temperature, 0, "Log page 0Dh ends inside the header of a parameter"},
    };
    for (const Case& c : cases) {
        const ScsiLogPage page = DecodeScsiLogPage(c.answer, c.page, c.subpage);
        EXPECT_EQ(page.errorText, c.error) << c.name;
        // A refusal is total. In the last two cases parameter 0000h is whole and comes first, yet
        // it must not be handed out beside the error.
        EXPECT_TRUE(page.parameters.empty() && page.body.empty()) << c.name;
    }
    // The code in byte 0 is the low six bits; DS and SPF above it are flags.
    Bytes flagged = good;
    // 0Dh becomes 8Dh here; masked to six bits it is 0Dh again, so the page must still match what
    // was asked.
    flagged[0] |= 0x80;
    EXPECT_EQ(DecodeScsiLogPage(flagged, P::Temperature).errorText, "");
}

TEST(ScsiLogPage, CountersOfEveryWidth)
{
    struct Case {
        Bytes value;
        std::optional<std::uint64_t> counter;
    };
    // Values are big-endian and may have widths no integer type has, such as 3 or 6 bytes. From 1
    // to 8 bytes they fit in 64 bits; an empty or 9-byte value has no counter.
    const Case cases[] = {
        {{0xFE}, 0xFE},
        {{0x01, 0x02}, 0x0102},
        {{0x00, 0x01, 0x02}, 0x0102},
        {{0x80, 0x00, 0x00, 0x01}, 0x80000001},
        {{0x01, 0x00, 0x00, 0x00, 0x00, 0x00}, 0x010000000000},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}, 0xFFFFFFFFFFFFFFFE},
        {{}, std::nullopt},
        {Bytes(9, 0x01), std::nullopt},
    };
    for (const Case& c : cases) {
        const Bytes answer = LogPageBuilder(0x06).parameter(0x0000, c.value).bytes();
        const ScsiLogPage page = DecodeScsiLogPage(answer, P::NonMediumErrors);
        // A value that cannot be a counter is no fault of the page: the walk succeeds and just the
        // counter is missing.
        ASSERT_EQ(page.errorText, "");
        EXPECT_EQ(page.counter(0x0000), c.counter) << c.value.size() << " bytes";
    }
}

} // namespace
} // namespace tovalin
