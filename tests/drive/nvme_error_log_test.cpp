// SPDX-License-Identifier: GPL-3.0-or-later
// The NVMe Error Information log built entry by entry: a full log, an empty one, gaps, and the
// status field as smartctl and nvme-cli read it.

#include "drive/nvme_error_log.h"
#include "drive/nvme_layout.h"

#include <gtest/gtest.h>
#include <vector>

namespace tovalin {
namespace {

using L = NvmeErrorEntryLayout;

void put(std::vector<std::uint8_t>& log, std::size_t offset, std::size_t width, std::uint64_t value)
{
    for (std::size_t i = 0; i < width; ++i) {
        log.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// An entry at `index` with error count `count` and the command id index + 1.
void entry(std::vector<std::uint8_t>& log, std::size_t index, std::uint64_t count)
{
    put(log, index * L::kSize + L::kErrorCount, 8, count);
    put(log, index * L::kSize + L::kCommandId, 2, index + 1);
}

TEST(NvmeErrorLog, ReadsEveryFieldOfAnEntry)
{
    std::vector<std::uint8_t> log(L::kSize);
    put(log, L::kErrorCount, 8, 0x0102030405060708ull);
    put(log, L::kSubmissionQueueId, 2, 4);
    put(log, L::kCommandId, 2, 0xB081);
    put(log, L::kStatusField, 2, 0x4005); // smartctl 7.4: "0x4005 … Invalid Field in Command"
    put(log, L::kParameterErrorLocation, 2, 0x028);
    put(log, L::kLba, 8, 0x0000080000012345ull);
    put(log, L::kNamespace, 4, 0xFFFFFFFF);
    put(log, L::kVendorSpecific, 1, 0xC0);
    const NvmeErrorLog decoded = DecodeNvmeErrorLog(log);
    ASSERT_EQ(decoded.errorText, "");
    ASSERT_EQ(decoded.entries.size(), 1u);
    EXPECT_EQ(decoded.entries[0],
              (NvmeErrorEntry{0x0102030405060708ull, 4, 0xB081, 0x2002, 0, 0x02, true, false, 0x028,
                              0x0000080000012345ull, 0xFFFFFFFF, 0xC0}));
}

TEST(NvmeErrorLog, StatusFieldWithoutItsPhaseTag)
{
    struct Case {
        std::uint16_t field;
        std::uint16_t status;
        std::uint8_t type, code;
        bool more, doNotRetry;
    };
    const Case cases[] = {
        {0x0001, 0x0000, 0, 0x00, false, false}, // the phase tag alone: success
        {0x8213, 0x4109, 1, 0x09, false, true},  // command specific "Invalid Log Page", DNR
        {0x0503, 0x0281, 2, 0x81, false, false}, // media: "Unrecovered Read Error"
        {0xFFFF, 0x7FFF, 7, 0xFF, true, true},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> log(L::kSize);
        entry(log, 0, 1);
        put(log, L::kStatusField, 2, c.field);
        const NvmeErrorEntry got = DecodeNvmeErrorLog(log).entries.at(0);
        EXPECT_EQ(got.status, c.status) << std::hex << c.field;
        EXPECT_EQ(got.statusCodeType, c.type) << std::hex << c.field;
        EXPECT_EQ(got.statusCode, c.code) << std::hex << c.field;
        EXPECT_EQ(got.more, c.more) << std::hex << c.field;
        EXPECT_EQ(got.doNotRetry, c.doNotRetry) << std::hex << c.field;
    }
}

TEST(NvmeErrorLog, AFullLogAnEmptyOneAndGaps)
{
    constexpr std::size_t kEntries = 64; // a controller that keeps 64 (ELPE 63)
    std::vector<std::uint8_t> full(kEntries * L::kSize);
    for (std::size_t i = 0; i < kEntries; ++i) {
        entry(full, i, 1000 - i);
    }
    const NvmeErrorLog all = DecodeNvmeErrorLog(full);
    ASSERT_EQ(all.entries.size(), kEntries);
    EXPECT_EQ(all.entries.front().errorCount, 1000u);
    EXPECT_EQ(all.entries.back().errorCount, 937u);
    EXPECT_EQ(all.entries.back().commandId, 64u);

    const NvmeErrorLog none = DecodeNvmeErrorLog(std::vector<std::uint8_t>(kEntries * L::kSize));
    EXPECT_EQ(none.errorText, "");
    EXPECT_TRUE(none.entries.empty());

    // An entry whose count is 0 is empty whatever else it holds.
    std::vector<std::uint8_t> gaps(3 * L::kSize);
    entry(gaps, 0, 9);
    entry(gaps, 1, 0);
    entry(gaps, 2, 7);
    const NvmeErrorLog two = DecodeNvmeErrorLog(gaps);
    ASSERT_EQ(two.entries.size(), 2u);
    EXPECT_EQ(two.entries[1].commandId, 3u);

    EXPECT_TRUE(DecodeNvmeErrorLog({}).entries.empty());
}

TEST(NvmeErrorLog, RefusesAnIncompleteEntry)
{
    const NvmeErrorLog log = DecodeNvmeErrorLog(std::vector<std::uint8_t>(100, 0xFF));
    EXPECT_EQ(log.errorText,
              "The NVMe error information log is 100 bytes long, not a whole number of 64-byte "
              "entries");
    EXPECT_TRUE(log.entries.empty());
}

} // namespace
} // namespace tovalin
