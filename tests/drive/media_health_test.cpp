// SPDX-License-Identifier: GPL-3.0-or-later
// The counts of damaged media: the packed-raw rule, every recorded drive against skdump's own
// reading of its sector counters, NVMe media errors and wear, and the texts the user reads.

#include "drive/media_health.h"
#include "drive/smart_reader.h"
#include "platform/recorded/recorded_nvme.h"
#include "support/fake_drive_io.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>

namespace tovalin {
namespace {

namespace fs = std::filesystem;

TEST(MediaHealth, SectorCountOfPackedAndPlainRawValues)
{
    const std::pair<std::int64_t, std::uint64_t> cases[] = {
        {0, 0},
        {63, 63},
        {0xFFFF, 0xFFFF},    // the largest plain count
        {0x7D000000000, 0},  // packed: nothing in the low 16 bits
        {0x27C51E8F0003, 3}, // packed: 3 pending sectors
        {0x2B002B, 43},      // the count twice, in two halves
        {static_cast<std::int64_t>(0xFFFF'FFFF'FFFF), 0xFFFF},
    };
    for (const auto& [raw, count] : cases) {
        EXPECT_EQ(SectorCount(raw), count) << std::hex << raw;
    }
}

// skdump's reading ("N sectors") of ATA attribute `id` in its report, if it gives one.
std::optional<std::uint64_t> skdumpSectors(const fs::path& report, int id)
{
    std::ifstream file(report);
    const std::regex line("^\\s*" + std::to_string(id) +
                          " \\S+\\s+\\S+\\s+\\S+\\s+\\S+\\s+(\\d+) sectors");
    for (std::string text; std::getline(file, text);) {
        std::smatch found;
        if (std::regex_search(text, found, line)) {
            return std::stoull(found[1]);
        }
    }
    return std::nullopt;
}

// Where the packed-raw rule reads a counter otherwise than skdump, which takes the low 32 bits
// of the raw value: (drive, attribute id) -> our count. Each has data above its low 16 bits.
const std::map<std::pair<std::string, int>, std::uint64_t> kPackedCounters = {
    {{"Hitachi_HDS721010CLA632", 5}, 43},    // raw 0x2B002B: 43 in both halves
    {{"Hitachi_HDS721010CLA632", 187}, 0},   // raw 0x110000
    {{"IBM_IC25N020ATCS04-0", 5}, 22},       // raw 0x40016
    {{"SAMSUNG_HD501LJ--CR100-12", 187}, 0}, // raw 0x10000
    {{"SAMSUNG_HS122JC", 197}, 11836},       // raw 0x10CF2E3C
    {{"SAMSUNG_HS122JC", 198}, 36748},       // raw 0x1668F8C
};

TEST(MediaHealth, EveryRecordedDriveAgreesWithSkdumpButForPackedValues)
{
    int compared = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(TOVALIN_FIXTURES) / "ata")) {
        if (!entry.is_directory()) {
            continue;
        }
        const std::string drive = entry.path().filename().string();
        SCOPED_TRACE(drive);
        FakeDriveIo io(entry.path());
        TSmartResult result;
        std::string error;
        ASSERT_TRUE(ReadSmartResult(io, 0, result, error)) << error;
        const MediaHealth health = MediaHealthOf(result);
        EXPECT_FALSE(health.percentageUsed);
        for (const MediaCount& count : health.counts) {
            const int id = count.counter == MediaCounter::Reallocated             ? 5
                           : count.counter == MediaCounter::ReportedUncorrectable ? 187
                           : count.counter == MediaCounter::Pending               ? 197
                                                                                  : 198;
            const auto packed = kPackedCounters.find({drive, id});
            if (packed != kPackedCounters.end()) {
                EXPECT_EQ(count.count, packed->second) << id;
                continue;
            }
            const auto theirs = skdumpSectors(entry.path() / "skdump.txt", id);
            if (theirs) { // skdump leaves out what it thinks is no sector count
                EXPECT_EQ(count.count, *theirs) << id;
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 60);
}

TEST(MediaHealth, WhatTheUserReads)
{
    const fs::path ata = fs::path(TOVALIN_FIXTURES) / "ata";
    const auto problemsOf = [&](const char* drive) {
        FakeDriveIo io(ata / drive);
        TSmartResult result;
        std::string error;
        ReadSmartResult(io, 0, result, error);
        return MediaProblems(MediaHealthOf(result));
    };
    EXPECT_EQ(problemsOf("WDC_WD5000AAKS--00TMA0-12.01C01"), "63 reallocated, 529 pending");
    EXPECT_EQ(problemsOf("FUJITSU_MHY2250BH--0085000B"), "3 pending, 3 offline uncorrectable");
    EXPECT_EQ(problemsOf("ST9100821AS--3.CME"), "");

    MediaHealth nvme{{{MediaCounter::MediaErrors, 0}}, 89};
    EXPECT_EQ(MediaProblems(nvme), "");
    nvme.percentageUsed = 90;
    EXPECT_EQ(MediaProblems(nvme), "90 % of its life used");
    EXPECT_EQ(MediaProblems(nvme, 95), "");
    nvme.counts[0].count = 2;
    EXPECT_EQ(MediaProblems(nvme, 95), "2 media errors");
}

// A SAS/SCSI disk's grown defects and uncorrected errors count as its media's health, each apart
// (their growth is kept and acted on per counter), and are never taken for sectors.
TEST(MediaHealth, ScsiGrownDefectsAndUncorrectedErrors)
{
    TSmartResult result;
    const std::pair<const char*, std::int64_t> slots[] = {
        {"Read Errors Corrected", 40},   {"Read Errors Uncorrected", 2},
        {"Write Errors Uncorrected", 0}, {"Verify Errors Uncorrected", 1},
        {"Non-Medium Errors", 9},        {"Grown Defects", 3},
    };
    for (const auto& [name, raw] : slots) {
        const auto at = static_cast<std::size_t>(result.AttributeCount++);
        result.AttrId[at] = static_cast<std::int32_t>(at + 1);
        result.AttrName[at] = name;
        result.AttrRaw[at] = raw;
    }
    const MediaHealth health = MediaHealthOf(result);
    ASSERT_EQ(health.counts.size(), 4u);
    EXPECT_EQ(health.counts[0].counter, MediaCounter::ReadUncorrected);
    EXPECT_EQ(health.counts[3].counter, MediaCounter::GrownDefects);
    EXPECT_EQ(health.counts[3].slot, 5);
    EXPECT_EQ(MediaProblemsLine(health), "Media problems: 2 uncorrected read errors, 1 "
                                         "uncorrected verify errors, 3 grown defects");
    std::set<std::string_view> labels;
    for (const MediaCount& count : health.counts) {
        labels.insert(CounterLabel(count.counter));
    }
    EXPECT_EQ(labels.size(), 4u) << "two counters share a stored name";
}

TEST(MediaHealth, NvmeMediaErrorsAndWearFromARecordedController)
{
    FakeDriveIo io;
    io.drive(0).nvme =
        RecordedNvme::load(fs::path(TOVALIN_FIXTURES) / "nvme" / "QEMU_NVMe_Ctrl--TVN-0001");
    TSmartResult result;
    std::string error;
    ASSERT_TRUE(ReadSmartResult(io, 0, result, error)) << error;
    const MediaHealth health = MediaHealthOf(result);
    ASSERT_EQ(health.counts.size(), 1u); // not its slot 5 ("Percentage Used") as reallocated
    EXPECT_EQ(health.counts[0].counter, MediaCounter::MediaErrors);
    EXPECT_EQ(health.counts[0].count, 0u);
    EXPECT_EQ(health.percentageUsed, 0);
}

} // namespace
} // namespace tovalin
