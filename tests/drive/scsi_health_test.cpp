// SPDX-License-Identifier: GPL-3.0-or-later
// The judgement of a SAS/SCSI disk from its pages: what is failing, what is a warning, and
// that a page the drive lacks (or that could not be decoded) judges nothing.

#include "drive/scsi_health.h"

#include <gtest/gtest.h>

namespace tovalin {
namespace {

using K = ScsiFindingKind;
using S = ScsiSeverity;

// The 1000 corrected errors go into each set of counters built here, so every case that uses one
// also shows that they raise no finding. Without a count the page is there but its total is not,
// which differs from a total of 0.
ScsiErrorCounters uncorrected(std::optional<std::uint64_t> count)
{
    ScsiErrorCounters counters;
    counters.totalCorrected = 1000; // corrected errors are the drive doing its job
    counters.totalUncorrected = count;
    return counters;
}

// The list length counts bytes, at 8 for each defect: 12 defects give 96. A missing count leaves
// the length at 0 and the count empty. The length has 16 bits, so counts above 8191 would not fit.
ScsiGrownDefects defects(std::optional<std::uint32_t> count)
{
    ScsiGrownDefects header;
    header.listFormat = 3;
    header.listLength = static_cast<std::uint16_t>(count.value_or(0) * 8);
    header.count = count;
    return header;
}

ScsiInformationalExceptions exception(std::uint8_t asc, std::uint8_t ascq)
{
    ScsiInformationalExceptions page;
    page.asc = asc;
    page.ascq = ascq;
    page.temperature = 40;
    return page;
}

TEST(ScsiHealth, FindingsFromEachPage)
{
    struct Case {
        const char* name;
        // The pages stand in the order informational exceptions, read, write and verify errors,
        // grown defects. Empty braces mean that the drive lacks the page.
        ScsiHealthPages pages;
        DriveVerdict verdict;
        std::vector<ScsiFinding> findings;
    };
    // These three pages hold values that would give findings if they were believed: 5 uncorrected
    // errors, a predicted failure and 4 grown defects. The error text alone has to keep them out
    // of the judgement.
    ScsiErrorCounters unreadable = uncorrected(5);
    unreadable.errorText = "Log page 03h parameter 0006h runs past the end of the page";
    ScsiInformationalExceptions undecoded = exception(0x5D, 0x10);
    undecoded.errorText = "Log page 2Fh has no informational exception parameter (0000h)";
    ScsiGrownDefects undecodedDefects = defects(4);
    undecodedDefects.errorText = "The READ DEFECT DATA answer is 3 bytes long";

    // The verdict rests on the informational exceptions page: ASC 0 passes, 5Dh and 0Bh fail, and
    // without a readable page it stays Unknown. Error counts and grown defects add warnings but
    // leave the verdict alone, so a disk with 3 uncorrected read errors still passes. A finding's
    // value is ASC and ASCQ joined, 5Dh and 10h giving 0x5D10, or else the count. A count of 1
    // takes the singular.
    const Case cases[] = {
        {"no pages at all", {}, DriveVerdict::Unknown, {}},
        {"every page, all well",
         {exception(0, 0), uncorrected(0), uncorrected(0), uncorrected(0), defects(0)},
         DriveVerdict::Passed,
         {}},
        {"failure predicted",
         {exception(0x5D, 0x10), {}, {}, {}, {}},
         DriveVerdict::Failing,
         {{K::InformationalException, S::Failing, 0x5D10,
           "informational exception: failure prediction threshold exceeded (ASC 5Dh, ASCQ 10h)"}}},
        {"too hot",
         {exception(0x0B, 0x01), {}, {}, {}, {}},
         DriveVerdict::Failing,
         {{K::InformationalException, S::Failing, 0x0B01,
           "informational exception: specified temperature exceeded (ASC 0Bh, ASCQ 01h)"}}},
        {"lost data and grown defects",
         {exception(0, 0), uncorrected(3), uncorrected(1), uncorrected(0), defects(12)},
         DriveVerdict::Passed,
         {{K::UncorrectedReadErrors, S::Warning, 3, "3 uncorrected read errors"},
          {K::UncorrectedWriteErrors, S::Warning, 1, "1 uncorrected write error"},
          {K::GrownDefects, S::Warning, 12, "12 grown defects"}}},
        {"verify errors, a drive without the other pages",
         {{}, {}, {}, uncorrected(1), {}},
         DriveVerdict::Unknown,
         {{K::UncorrectedVerifyErrors, S::Warning, 1, "1 uncorrected verify error"}}},
        {"pages present without the counters",
         {{}, uncorrected(std::nullopt), {}, {}, defects(std::nullopt)},
         DriveVerdict::Unknown,
         {}},
        {"pages that could not be decoded judge nothing",
         {undecoded, unreadable, {}, {}, undecodedDefects},
         DriveVerdict::Unknown,
         {}},
        {"everything at once, failing first",
         {exception(0x5D, 0xFF), uncorrected(2), {}, {}, defects(1)},
         DriveVerdict::Failing,
         {{K::InformationalException, S::Failing, 0x5DFF,
           "informational exception: failure prediction threshold exceeded (ASC 5Dh, ASCQ FFh)"},
          {K::UncorrectedReadErrors, S::Warning, 2, "2 uncorrected read errors"},
          {K::GrownDefects, S::Warning, 1, "1 grown defect"}}},
    };
    for (const Case& c : cases) {
        const ScsiHealth health = JudgeScsiHealth(c.pages);
        EXPECT_EQ(health.verdict, c.verdict) << c.name;
        // The lists are compared in order, so the failing finding has to come before the warnings.
        EXPECT_EQ(health.findings, c.findings) << c.name;
        const bool failing = c.verdict == DriveVerdict::Failing;
        EXPECT_EQ(health.failing(), failing) << c.name;
        // A failing case in the table has exactly one failing finding, and the rest are warnings.
        // The last case has 3 findings, more than 1, so it has a warning; the disk that is too hot
        // has just 1 and has none. A new case with two failing findings would break this count.
        EXPECT_EQ(health.hasWarning(), c.findings.size() > (failing ? 1u : 0u)) << c.name;
    }
}

// ASC 5Dh has one name whatever the ASCQ. Under 0Bh the ASCQ 01h has a name of its own and the
// others tried here share the general word. An ASC that is neither gets the neutral name, so the
// text is not left empty.
TEST(ScsiHealth, NamesOfInformationalExceptions)
{
    EXPECT_EQ(InformationalExceptionName(0x5D, 0x00), "failure prediction threshold exceeded");
    EXPECT_EQ(InformationalExceptionName(0x5D, 0x62), "failure prediction threshold exceeded");
    EXPECT_EQ(InformationalExceptionName(0x0B, 0x01), "specified temperature exceeded");
    EXPECT_EQ(InformationalExceptionName(0x0B, 0x00), "warning");
    EXPECT_EQ(InformationalExceptionName(0x0B, 0x04), "warning");
    EXPECT_EQ(InformationalExceptionName(0x3E, 0x01), "informational exception");
}

} // namespace
} // namespace tovalin
