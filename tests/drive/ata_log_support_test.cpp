// SPDX-License-Identifier: GPL-3.0-or-later
// Which logs a drive keeps, from IDENTIFY words 80, 84 and 87 and SMART READ DATA bytes 367 and
// 370, and for QEMU's emulated disk.

#include "drive/ata_log_support.h"

#include <gtest/gtest.h>
#include <vector>

namespace tovalin {
namespace {

struct Words {
    std::uint16_t major = 0x01F0; // ATA-4 to ATA8-ACS: bits 6 and 7 set
    std::uint16_t supported = 0;  // word 84
    std::uint16_t enabled = 0;    // word 87
};

std::vector<std::uint8_t> identifyWith(const Words& words)
{
    std::vector<std::uint8_t> sector(512);
    const auto put = [&](int index, std::uint16_t value) {
        sector[2 * index] = static_cast<std::uint8_t>(value);
        sector[2 * index + 1] = static_cast<std::uint8_t>(value >> 8);
    };
    put(80, words.major);
    put(84, words.supported);
    put(87, words.enabled);
    return sector;
}

std::vector<std::uint8_t> smartDataWith(std::uint8_t offlineCapability, std::uint8_t errorLogging)
{
    std::vector<std::uint8_t> sector(512);
    sector[367] = offlineCapability;
    sector[370] = errorLogging;
    return sector;
}

TEST(AtaLogSupport, ReadsTheWordsAndBytesAsSmartmontoolsDoes)
{
    struct Case {
        const char* what;
        Words words;
        std::vector<std::uint8_t> smart;
        AtaLogSupport expected; // logging, self-test, self-test log, error log
    };
    const auto none = smartDataWith(0x00, 0x00);
    const Case cases[] = {
        {"word 84 names all three",
         {0x01F0, 0x4023, 0},
         smartDataWith(0x10, 0x00),
         {true, true, true, true}},
        {"word 84 without its 01b mark; word 87 counts",
         {0x01F0, 0x0023, 0x4020},
         none,
         {true, false, false, false}},
        {"word 84 marked 11b is not valid either",
         {0x01F0, 0xC023, 0},
         none,
         {false, false, false, false}},
        {"a valid word 84 decides logging alone",
         {0x01F0, 0x4003, 0x4020},
         none,
         {false, false, true, true}},
        {"word 87 for the two SMART logs",
         {0x01F0, 0x0000, 0x4003},
         none,
         {false, false, true, true}},
        {"an ATA-5 drive's word 84 bits are not yet defined",
         {0x0030, 0x4003, 0},
         none,
         {false, false, false, false}},
        {"byte 370 stands for both SMART logs",
         {0x0030, 0, 0},
         smartDataWith(0x00, 0x01),
         {false, false, true, true}},
        {"byte 367 without bit 4: no self-tests, whatever else it sets",
         {0x01F0, 0, 0},
         smartDataWith(0xEF, 0x00),
         {false, false, false, false}},
        {"no SMART data: only IDENTIFY speaks", {0x01F0, 0x4023, 0}, {}, {true, false, true, true}},
    };
    for (const Case& c : cases) {
        const AtaLogSupport got = AtaLogSupportOf(identifyWith(c.words), c.smart);
        EXPECT_EQ(got.generalPurposeLogging, c.expected.generalPurposeLogging) << c.what;
        EXPECT_EQ(got.selfTest, c.expected.selfTest) << c.what;
        EXPECT_EQ(got.selfTestLog, c.expected.selfTestLog) << c.what;
        EXPECT_EQ(got.errorLog, c.expected.errorLog) << c.what;
    }
}

TEST(AtaLogSupport, QemusDiskKeepsTheSmartLogsButNoExtendedOnes)
{
    // QEMU's IDENTIFY sets word 80 to F0h and words 84 and 87 to 4000h (4100h with a WWN), its
    // SMART READ DATA byte 367 to 19h and byte 370 to 01h (hw/ide/core.c): it answers SMART
    // READ LOG for 01h and 06h but has no READ LOG EXT.
    Words words;
    words.major = 0x00F0;
    words.supported = 0x4000;
    words.enabled = 0x4000;
    const AtaLogSupport got = AtaLogSupportOf(identifyWith(words), smartDataWith(0x19, 0x01));
    EXPECT_FALSE(got.generalPurposeLogging);
    EXPECT_TRUE(got.selfTest);
    EXPECT_TRUE(got.selfTestLog);
    EXPECT_TRUE(got.errorLog);
}

} // namespace
} // namespace tovalin
