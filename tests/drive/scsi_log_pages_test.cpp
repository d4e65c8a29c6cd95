// SPDX-License-Identifier: GPL-3.0-or-later
// Each log page decoder over pages built parameter by parameter: a good page, parameters left
// out, unknown values, pages that cannot be decoded, and the READ DEFECT DATA header.

#include "drive/scsi_background_scan.h"
#include "drive/scsi_defect_count.h"
#include "drive/scsi_error_counters.h"
#include "drive/scsi_informational_exceptions.h"
#include "drive/scsi_self_test_results.h"
#include "drive/scsi_start_stop.h"
#include "drive/scsi_supported_pages.h"
#include "drive/scsi_temperature.h"
#include "support/scsi_page_builder.h"

#include <gtest/gtest.h>

namespace tovalin {
namespace {

using std::nullopt;
using testing::BigEndian;
using testing::Bytes;
using testing::LogPageBuilder;

// Drops the last byte but leaves the length in the header, so the page claims one byte more than
// it has. The page must not be empty, as pop_back needs an element.
Bytes cut(Bytes page)
{
    page.pop_back();
    return page;
}

TEST(ScsiInformationalExceptionsPage, ReadsTheMostRecentException)
{
    struct Case {
        const char* name;
        Bytes page;
        ScsiInformationalExceptions expected;
    };
    // The value starts with the two codes and then the temperature, where FFh means unknown. Two
    // bytes are enough for a result without a temperature; a single byte cannot hold both codes
    // and counts as no parameter at all. Bytes after the temperature, such as the 65, are ignored.
    const Case cases[] = {
        {"none, 40 °C",
         LogPageBuilder(0x2F).parameter(0x0000, {0x00, 0x00, 40, 65}).bytes(),
         {0x00, 0x00, 40, ""}},
        {"failure predicted, temperature unknown",
         LogPageBuilder(0x2F).parameter(0x0000, {0x5D, 0x10, 0xFF}).counter(0x0001, 9).bytes(),
         {0x5D, 0x10, nullopt, ""}},
        {"codes without a temperature",
         LogPageBuilder(0x2F).parameter(0x0000, {0x0B, 0x01}).bytes(),
         {0x0B, 0x01, nullopt, ""}},
        {"no general parameter",
         LogPageBuilder(0x2F).counter(0x0001, 9).bytes(),
         {0, 0, nullopt, "Log page 2Fh has no informational exception parameter (0000h)"}},
        {"a general parameter of one byte",
         LogPageBuilder(0x2F).parameter(0x0000, {0x5D}).bytes(),
         {0, 0, nullopt, "Log page 2Fh has no informational exception parameter (0000h)"}},
        {"another page",
         LogPageBuilder(0x0D).parameter(0x0000, {0x5D, 0x10}).bytes(),
         {0, 0, nullopt, "The answer is log page 0Dh, not 2Fh"}},
    };
    for (const Case& c : cases) {
        // The whole structure is compared, so a case with an error text also proves that the codes
        // stayed 0 and the temperature empty.
        EXPECT_EQ(DecodeScsiInformationalExceptions(c.page), c.expected) << c.name;
    }
}

TEST(ScsiTemperaturePage, CurrentAndReference)
{
    struct Case {
        const char* name;
        Bytes page;
        ScsiTemperature expected;
    };
    // Two parameters of 4 + 2 bytes make the 12 bytes that the header announces; the cut case
    // below is left with 11 of them.
    const Bytes good =
        LogPageBuilder(0x0D).parameter(0x0000, {0, 40}).parameter(0x0001, {0, 55}).bytes();
    // The temperature is the second byte of the value. FFh there means unknown, while 0 is a real
    // reading of 0 °C. A value of one byte has no such place, so it gives nullopt without making
    // the page an error, and parameters are found by code, whatever comes before them.
    const Case cases[] = {
        {"both", good, {40, 55, ""}},
        {"current unknown (FFh)",
         LogPageBuilder(0x0D).parameter(0x0000, {0, 0xFF}).parameter(0x0001, {0, 68}).bytes(),
         {nullopt, 68, ""}},
        {"no reference, a vendor's parameter",
         LogPageBuilder(0x0D).parameter(0x8000, {1, 2, 3}).parameter(0x0000, {0, 0}).bytes(),
         {0, nullopt, ""}},
        {"a temperature parameter too short to hold one",
         LogPageBuilder(0x0D).parameter(0x0000, {40}).bytes(),
         {nullopt, nullopt, ""}},
        {"cut short",
         cut(good),
         {nullopt, nullopt,
          "The log page 0Dh is cut short: its header says 12 bytes follow, 11 came"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeScsiTemperature(c.page), c.expected) << c.name;
    }
}

TEST(ScsiTemperaturePage, EnvironmentalReporting)
{
    struct Case {
        const char* name;
        Bytes page;
        ScsiEnvironmentalTemperature expected;
    };
    // After the first byte come the current temperature, the lifetime maximum and minimum, then
    // the maximum and minimum since power on. They are signed: F6h is 246 - 256 = -10. The unknown
    // mark is 80h here, not the FFh of the plain Temperature page. A report too short for the five
    // fields is skipped and the next one is used.
    const Case cases[] = {
        {"a full report, below zero at least once",
         LogPageBuilder(0x0D, 0x01).parameter(0x0000, {0x01, 40, 61, 0xF6, 45, 20, 0, 0}).bytes(),
         {40, 61, -10, 45, 20, ""}},
        {"fields marked not valid (80h)",
         LogPageBuilder(0x0D, 0x01).parameter(0x0000, {0, 38, 0x80, 0x80, 42, 0x80, 0, 0}).bytes(),
         {38, nullopt, nullopt, 42, nullopt, ""}},
        {"humidity only (0100h)",
         LogPageBuilder(0x0D, 0x01).parameter(0x0100, {0, 30, 80, 10, 50, 20, 0, 0}).bytes(),
         {nullopt, nullopt, nullopt, nullopt, nullopt, ""}},
        {"a short report passed over for the next",
         LogPageBuilder(0x0D, 0x01)
             .parameter(0x0000, {0, 38, 50})
             .parameter(0x0001, {0, 36, 52, 5, 40, 21, 0, 0})
             .bytes(),
         {36, 52, 5, 40, 21, ""}},
        {"the Temperature page instead",
         LogPageBuilder(0x0D).parameter(0x0000, {0, 40}).bytes(),
         {nullopt, nullopt, nullopt, nullopt, nullopt, "The answer is log page 0Dh, not 0Dh/01h"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeScsiEnvironmentalTemperature(c.page), c.expected) << c.name;
    }
}

TEST(ScsiStartStopPage, CyclesAgainstTheirRating)
{
    // Parameters 0001h and 0002h hold dates as text, the second one blank, and must not disturb
    // the four counters after them. Four different values show up a rating that is swapped with
    // its accumulated count.
    const Bytes page = LogPageBuilder(0x0E)
                           .parameter(0x0001, {'2', '0', '1', '9', '3', '1'}) // made: week 31
                           .parameter(0x0002, {' ', ' ', ' ', ' ', ' ', ' '})
                           .counter(0x0003, 50000)
                           .counter(0x0004, 123)
                           .counter(0x0005, 600000)
                           .counter(0x0006, 4567)
                           .bytes();
    EXPECT_EQ(DecodeScsiStartStopCycles(page), (ScsiStartStopCycles{50000, 123, 600000, 4567, ""}));
    // A disk without heads to park has no load-unload counters.
    const Bytes noHeads = LogPageBuilder(0x0E).counter(0x0003, 10000).counter(0x0004, 7).bytes();
    EXPECT_EQ(DecodeScsiStartStopCycles(noHeads),
              (ScsiStartStopCycles{10000, 7, nullopt, nullopt, ""}));
    // The missing byte belongs to the last parameter, but the page is refused as a whole, so even
    // the intact start-stop counter in 0004h is not reported.
    EXPECT_EQ(DecodeScsiStartStopCycles(cut(page)).accumulatedStartStop, nullopt);
}

TEST(ScsiErrorCounterPages, AllCountersAtEveryWidth)
{
    using W = ScsiErrorCounterPage;
    struct Case {
        W which;
        std::uint8_t pageCode;
        std::size_t width;
    };
    // The counters have no fixed width on these pages: besides the usual 1, 2, 4 and 8 bytes, a
    // 6-byte one has to decode too.
    const Case cases[] = {{W::Write, 0x02, 1},
                          {W::Read, 0x03, 2},
                          {W::Verify, 0x05, 4},
                          {W::Read, 0x03, 8},
                          {W::Write, 0x02, 6}};
    for (const Case& c : cases) {
        // The largest value that fits the width: 255 for one byte, 65535 for two. Eight bytes need
        // their own case because shifting a 64-bit value by 64 is undefined.
        const std::uint64_t top = c.width == 8 ? ~0ull : (1ull << (8 * c.width)) - 1;
        LogPageBuilder builder(c.pageCode);
        for (std::uint16_t code = 0; code <= 6; ++code) {
            // Each code gets its own value, so a decoder that puts a parameter in the wrong field
            // fails. At width 1 codes 0 to 6 hold 255 down to 249, and the high bit set also
            // catches sign extension.
            builder.counter(code, top - code, c.width);
        }
        const ScsiErrorCounters counters = DecodeScsiErrorCounters(builder.bytes(), c.which);
        EXPECT_EQ(counters, (ScsiErrorCounters{top, top - 1, top - 2, top - 3, top - 4, top - 5,
                                               top - 6, ""}))
            << int(c.pageCode) << " width " << c.width;
    }
}

TEST(ScsiErrorCounterPages, MissingCountersAndWrongPages)
{
    using W = ScsiErrorCounterPage;
    // A drive that counts only what it could not correct, and a counter too wide to hold.
    const Bytes sparse =
        LogPageBuilder(0x05).counter(0x0006, 3, 2).parameter(0x0003, Bytes(9, 1)).bytes();
    // A default-made result has no counters and no error text, so the comparison also proves that
    // the 9-byte parameter 0003h reads as absent rather than as an error.
    ScsiErrorCounters expected;
    expected.totalUncorrected = 3;
    EXPECT_EQ(DecodeScsiErrorCounters(sparse, W::Verify), expected);

    // The three error counter pages share one layout, so the page code alone tells writes from
    // reads. Decoding a write page as a read page must fail instead of returning believable
    // numbers under the wrong heading.
    const Bytes writePage = LogPageBuilder(0x02).counter(0x0006, 1).bytes();
    const ScsiErrorCounters asRead = DecodeScsiErrorCounters(writePage, W::Read);
    EXPECT_EQ(asRead.errorText, "The answer is log page 02h, not 03h");
    EXPECT_EQ(asRead.totalUncorrected, nullopt);

    EXPECT_EQ(DecodeScsiNonMediumErrors(LogPageBuilder(0x06).counter(0x0000, 17, 8).bytes()),
              (ScsiNonMediumErrors{17, ""}));
    // A page without the parameter is not an error: the count is missing and the error text stays
    // empty.
    EXPECT_EQ(DecodeScsiNonMediumErrors(LogPageBuilder(0x06).bytes()), (ScsiNonMediumErrors{}));
    EXPECT_EQ(DecodeScsiNonMediumErrors(writePage).count, nullopt);
}

// A self-test entry as its 16 bytes.
TEST(ScsiSelfTestResultsPage, EmptyFailingAndBroken)
{
    // The log has room for 20 tests, and a slot not yet used is 16 zero bytes. Such slots must not
    // turn up as passed tests at hour 0.
    LogPageBuilder empty(0x10);
    for (std::uint16_t code = 1; code <= 20; ++code) {
        empty.parameter(code, Bytes(16, 0));
    }
    const ScsiSelfTestResults none = DecodeScsiSelfTestResults(empty.bytes());
    EXPECT_EQ(none.errorText, "");
    EXPECT_TRUE(none.entries.empty());

    // The builder's arguments follow the entry: test code, result, segment, power-on hours,
    // address, then sense key and the two additional codes. The five tests cover a failed segment,
    // an address of all ones, a test still running, a pass with a stray address and an aborted
    // test.
    LogPageBuilder failing(0x10);
    failing
        .parameter(0x0001,
                   testing::SelfTestEntryBytes(2, 7, 3, 0x1234, 0x12345678, 0x03, 0x11, 0x00))
        .parameter(0x0002, testing::SelfTestEntryBytes(1, 0, 0, 0x1200, ~0ull, 0, 0, 0))
        .parameter(0x0003, testing::SelfTestEntryBytes(6, 0xF, 0, 0x11FF, 0, 0, 0, 0))
        .parameter(0x0004, testing::SelfTestEntryBytes(1, 0, 0, 0x11F0, 0x42, 0, 0, 0))
        .parameter(0x0005, testing::SelfTestEntryBytes(1, 1, 0, 0x11E0, 0, 0, 0, 0))
        .parameter(0x8000, Bytes(4, 0xAA)); // a vendor's parameter, not a test
    // Zero entries fill the page up to code 20, as in a drive whose log is partly used.
    for (std::uint16_t code = 6; code <= 20; ++code) {
        failing.parameter(code, Bytes(16, 0));
    }
    const ScsiSelfTestResults log = DecodeScsiSelfTestResults(failing.bytes());
    ASSERT_EQ(log.errorText, "");
    // Of 21 parameters five remain: the 15 zero entries and the vendor's one are left out. That
    // one is 4 bytes long, so the 16-byte rule must apply to self-test codes and not to it.
    ASSERT_EQ(log.entries.size(), 5u);
    EXPECT_EQ(log.entries[0],
              (ScsiSelfTestEntry{0x0001, 2, 7, 3, 0x1234, 0x12345678, 0x03, 0x11, 0x00}));
    // An address of all ones means that none was recorded, so it becomes nullopt and not the
    // highest LBA.
    EXPECT_EQ(log.entries[1], (ScsiSelfTestEntry{0x0002, 1, 0, 0, 0x1200, nullopt, 0, 0, 0}));
    // Still running, or passed: no failing address whatever the field holds.
    EXPECT_EQ(log.entries[2], (ScsiSelfTestEntry{0x0003, 6, 0xF, 0, 0x11FF, nullopt, 0, 0, 0}));
    // The field holds 42h, but the result is 0, a pass, so the address is dropped.
    EXPECT_EQ(log.entries[3].firstFailingLba, nullopt);
    // Aborted: the address the drive gives, even 0.
    EXPECT_EQ(log.entries[4].firstFailingLba, 0u);

    // One entry of the wrong size refuses the whole page, since the fields of a short entry cannot
    // be told apart reliably.
    const Bytes shortEntry = LogPageBuilder(0x10).parameter(0x0001, Bytes(15, 1)).bytes();
    const ScsiSelfTestResults refused = DecodeScsiSelfTestResults(shortEntry);
    EXPECT_EQ(refused.errorText, "Self-test entry 0001h is 15 bytes long, not 16");
    EXPECT_TRUE(refused.entries.empty());
    // The byte is missing from entry 20, an unused one, yet the five good tests before it are not
    // returned either.
    EXPECT_EQ(DecodeScsiSelfTestResults(cut(failing.bytes())).entries.size(), 0u);

    for (std::uint8_t result = 0; result < 16; ++result) {
        // Results 3 to 7 are failures. An aborted test (1 or 2) and one in progress (15) did not
        // find the disk bad, so they must not count as failed.
        EXPECT_EQ(ScsiSelfTestFailed(result), result >= 3 && result <= 7) << int(result);
    }
}

TEST(ScsiSupportedPages, PagesAndSubpages)
{
    // This page is a bare list of one-byte codes without parameter headers, so the codes are
    // appended by hand and the length in byte 3 is then set to match their number.
    Bytes pages = LogPageBuilder(0x00).bytes();
    for (std::uint8_t code : {0x00, 0x02, 0x03, 0x0D, 0x2F}) {
        pages.push_back(code);
    }
    pages[3] = 5;
    const ScsiSupportedLogPages list = DecodeScsiSupportedLogPages(pages);
    EXPECT_EQ(list.errorText, "");
    EXPECT_TRUE(list.has(ScsiLogPageCode::ReadErrors));
    EXPECT_TRUE(list.has(ScsiLogPageCode::InformationalExceptions));
    EXPECT_FALSE(list.has(ScsiLogPageCode::VerifyErrors));
    // Page 0Dh is on the list, but a subpage is looked up as a pair of codes: having the page does
    // not imply having its subpage 01h.
    EXPECT_FALSE(list.has(ScsiLogPageCode::Temperature, kEnvironmentalReportingSubpage));

    // The first byte, 40h, is page 00h with the subpage flag set, and FFh is the subpage. The
    // length 000Ah covers five pairs: 00h/00h, 00h/FFh, 0Dh/00h, 0Dh/01h and 2Fh/00h.
    const Bytes subpages{0x40, 0xFF, 0x00, 0x0A, 0x00, 0x00, 0x00,
                         0xFF, 0x0D, 0x00, 0x0D, 0x01, 0x2F, 0x00};
    const ScsiSupportedLogPages withSubpages = DecodeScsiSupportedLogSubpages(subpages);
    EXPECT_EQ(withSubpages.errorText, "");
    EXPECT_EQ(withSubpages.pages.size(), 5u);
    EXPECT_TRUE(withSubpages.has(ScsiLogPageCode::Temperature, kEnvironmentalReportingSubpage));
    EXPECT_FALSE(withSubpages.has(ScsiLogPageCode::SelfTestResults));

    Bytes odd = subpages;
    // The length goes down together with the byte removed, so the page is not cut short and the
    // odd size is the one thing wrong with it.
    odd[3] = 9;
    odd.pop_back();
    EXPECT_EQ(DecodeScsiSupportedLogSubpages(odd).errorText,
              "Log page 00h/FFh is 9 bytes long, not a whole number of page and subpage pairs");
    EXPECT_TRUE(DecodeScsiSupportedLogSubpages(odd).pages.empty());
    // A drive without subpages answers 00h/FFh with the plain list, or refuses it.
    EXPECT_EQ(DecodeScsiSupportedLogSubpages(pages).errorText,
              "The answer is log page 00h, not 00h/FFh");
}

// A background scan results page as a disk sends it: the status parameter (0000h, 12 bytes:
// power-on minutes, a reserved byte, the scan status, scans performed, progress, medium scans
// performed), then one 20-byte parameter per medium scan event.
Bytes BackgroundScanPage(std::uint32_t minutes, std::uint16_t events, std::size_t statusLength = 12)
{
    Bytes status = BigEndian(minutes, 4);
    status.insert(status.end(), {0x00, 0x01, 0x00, 0x2A, 0x40, 0x00, 0x00, 0x07});
    // Shortening the status lets a test keep just the minutes (4 bytes) or cut into them (3). The
    // parameter's own length follows the shortened value, so the page stays well formed.
    status.resize(statusLength);
    LogPageBuilder page(0x15);
    page.parameter(0x0000, status);
    for (std::uint16_t event = 1; event <= events; ++event) {
        // An event starts with its own time in minutes, here a little before the status time, then
        // 8 bytes of status and sense data and the 8-byte LBA, 20 in all. A decoder that took its
        // minutes from an event would give a smaller number.
        Bytes found = BigEndian(minutes - event, 4);
        found.insert(found.end(), {0x81, 0x11, 0x04, 0x00, 0, 0, 0, 0});
        const Bytes lba = BigEndian(0x123456ull * event, 8);
        found.insert(found.end(), lba.begin(), lba.end());
        page.parameter(event, found);
    }
    return page.bytes();
}

TEST(ScsiBackgroundScanPage, PowerOnMinutesFromTheStatusParameter)
{
    struct Case {
        const char* name;
        Bytes page;
        ScsiBackgroundScan expected;
    };
    // 80 events make a page of 1620 bytes: more than a read asks for, cut after 1024.
    Bytes cutByTheRead = BackgroundScanPage(654321, 80);
    // The header still announces the full page, which the other decoders refuse. This one has to
    // accept it, because the status parameter comes first and is whole.
    cutByTheRead.resize(1024);
    // The minutes are unsigned, so FFFFFFFFh is a count and not an unknown mark. What matters is
    // whether the 4 bytes of minutes arrived: a page cut to 10 bytes has two headers of 4 and just
    // 2 of them. An event in first place must not stand in for the status.
    const Case cases[] = {
        {"no events", BackgroundScanPage(654321, 0), {654321, ""}},
        {"two events", BackgroundScanPage(5'210'000, 2), {5'210'000, ""}},
        {"cut short by the read, the status whole", cutByTheRead, {654321, ""}},
        {"the widest count", BackgroundScanPage(0xFFFFFFFF, 0), {0xFFFFFFFF, ""}},
        {"a status of the minutes alone", BackgroundScanPage(90, 0, 4), {90, ""}},
        {"a status too short for the minutes",
         BackgroundScanPage(90, 0, 3),
         {nullopt, "Log page 15h has no background scan status parameter (0000h)"}},
        {"an event first, no status",
         LogPageBuilder(0x15).parameter(0x0001, BigEndian(90, 20)).bytes(),
         {nullopt, "Log page 15h has no background scan status parameter (0000h)"}},
        {"the status cut inside its minutes",
         Bytes(cutByTheRead.begin(), cutByTheRead.begin() + 10),
         {nullopt, "Log page 15h has no background scan status parameter (0000h)"}},
        {"the header alone",
         {0x15, 0x00, 0x00, 0x00},
         {nullopt, "Log page 15h has no background scan status parameter (0000h)"}},
        {"shorter than the header",
         {0x15, 0x00},
         {nullopt, "The log page 15h answer is 2 bytes long, shorter than its 4-byte header"}},
        {"another page",
         LogPageBuilder(0x2F).parameter(0x0000, {0, 0, 0, 90}).bytes(),
         {nullopt, "The answer is log page 2Fh, not 15h"}},
        {"a subpage of it",
         LogPageBuilder(0x15, 0x01).parameter(0x0000, BigEndian(90, 12)).bytes(),
         {nullopt, "The answer is log page 15h/01h, not 15h"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeScsiBackgroundScan(c.page), c.expected) << c.name;
    }
}

TEST(ScsiGrownDefects, CountFromTheListLength)
{
    struct Case {
        const char* name;
        Bytes header;
        ScsiGrownDefects expected;
    };
    // The low three bits of byte 1 are the descriptor format and bit 3 says that the grown list is
    // given; bytes 2 and 3 are the list length. The count is that length over the descriptor size:
    // 64 / 8 = 8 for long blocks, 64 / 4 = 16 for short ones, FFF8h / 8 = 8191. Without the bit,
    // or with a format of unknown size, there is no count, but format and length are still
    // reported.
    const Case cases[] = {
        {"long block, 8 defects", {0x00, 0x0B, 0x00, 0x40}, {3, 64, 8, ""}},
        {"short block, 16 defects", {0x00, 0x08, 0x00, 0x40}, {0, 64, 16, ""}},
        {"physical sector, none", {0x00, 0x0D, 0x00, 0x00}, {5, 0, 0, ""}},
        {"as many as the length holds",
         {0x00, 0x0C, 0xFF, 0xF8, 0x01, 0x02},
         {4, 0xFFF8, 8191, ""}},
        {"grown list not given (GLISTV clear)", {0x00, 0x13, 0x00, 0x40}, {3, 64, nullopt, ""}},
        {"a vendor's format", {0x00, 0x0E, 0x00, 0x40}, {6, 64, nullopt, ""}},
        {"cut short",
         {0x00, 0x0B, 0x00},
         {0, 0, nullopt,
          "The READ DEFECT DATA answer is 3 bytes long, shorter than its 4-byte header"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeScsiGrownDefects(c.header), c.expected) << c.name;
    }
}

} // namespace
} // namespace tovalin
