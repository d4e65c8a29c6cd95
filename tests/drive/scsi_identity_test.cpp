// SPDX-License-Identifier: GPL-3.0-or-later
// Who a SAS/SCSI disk is and how big: the standard INQUIRY answer, VPD pages 80h and 00h and
// READ CAPACITY(16), each good, cut short and mislabelled.

#include "drive/scsi_capacity.h"
#include "drive/scsi_inquiry.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tovalin {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes `text` at `offset`, as much of it as the answer holds: a cut answer loses its tail.
void put(Bytes& bytes, std::size_t offset, const std::string& text)
{
    for (std::size_t i = 0; i < text.size() && offset + i < bytes.size(); ++i) {
        bytes[offset + i] = static_cast<std::uint8_t>(text[i]);
    }
}

// A standard INQUIRY answer of `length` bytes that says it is `length` bytes long.
Bytes inquiry(std::uint8_t peripheral, std::size_t length = 96)
{
    Bytes answer(length, 0);
    answer[0] = peripheral;
    answer[2] = 0x06; // SPC-4
    answer[4] = static_cast<std::uint8_t>(length - 5);
    put(answer, 8, "SEAGATE ");
    put(answer, 16, "ST4000NM0023    ");
    put(answer, 32, "0003");
    return answer;
}

Bytes vpd(std::uint8_t page, const Bytes& body, int length = -1)
{
    Bytes answer(4 + body.size(), 0);
    answer[1] = page;
    answer[3] = static_cast<std::uint8_t>(length < 0 ? body.size() : length);
    std::copy(body.begin(), body.end(), answer.begin() + 4);
    return answer;
}

TEST(ScsiInquiry, StandardAnswer)
{
    EXPECT_EQ(DecodeScsiInquiry(inquiry(0x00)),
              (ScsiInquiry{0, 0x00, "SEAGATE", "ST4000NM0023", "0003", ""}));
    // No device can be connected here (qualifier 011b, type 1Fh); and NUL padding, as the
    // kernel's scsi_debug and some bridges send it, is padding too.
    Bytes padded = inquiry(0x7F, 36);
    put(padded, 8, std::string("Linux\0\0\0", 8));
    put(padded, 16, std::string("  scsi_debug\0\0\0\0", 16));
    put(padded, 32, std::string("0191", 4));
    EXPECT_EQ(DecodeScsiInquiry(padded), (ScsiInquiry{3, 0x1F, "Linux", "scsi_debug", "0191", ""}));

    EXPECT_EQ(DecodeScsiInquiry(inquiry(0x00, 35)).errorText,
              "The INQUIRY answer is 35 bytes long, shorter than the 36 bytes that hold its texts");
    Bytes saysShort = inquiry(0x00);
    saysShort[4] = 31 - 5 + 1; // 31 bytes filled: the product text is cut
    EXPECT_EQ(DecodeScsiInquiry(saysShort),
              (ScsiInquiry{0, 0, "", "", "",
                           "The INQUIRY answer says it is 32 bytes long, too short to "
                           "hold its texts"}));
}

TEST(ScsiInquiry, SerialNumberAndPages)
{
    const Bytes serial{' ', ' ', 'Z', '1', 'Z', '0', '5', 'B', ' ', '7', ' ', ' '};
    const ScsiSerialNumber good = DecodeScsiSerialNumber(vpd(0x80, serial));
    EXPECT_EQ(good.errorText, "");
    EXPECT_EQ(good.serial, "Z1Z05B 7");
    EXPECT_EQ(DecodeScsiSerialNumber(vpd(0x80, {})).serial, "");
    // Room left in the buffer after the page is not part of it.
    Bytes roomy = vpd(0x80, {'A', 'B'});
    roomy.resize(252, 'X');
    EXPECT_EQ(DecodeScsiSerialNumber(roomy).serial, "AB");

    EXPECT_EQ(DecodeScsiSerialNumber(vpd(0x83, serial)).errorText,
              "The answer is VPD page 83h, not 80h");
    EXPECT_EQ(DecodeScsiSerialNumber(vpd(0x80, serial, 20)).errorText,
              "The VPD page 80h is cut short: its header says 20 bytes follow, 12 came");
    EXPECT_EQ(DecodeScsiSerialNumber(Bytes{0x00, 0x80, 0x00}).errorText,
              "The VPD page 80h answer is 3 bytes long, shorter than its 4-byte header");
    EXPECT_EQ(DecodeScsiSerialNumber(vpd(0x80, serial, 20)).serial, "");

    const ScsiVpdPages pages = DecodeScsiVpdPages(vpd(0x00, {0x00, 0x80, 0x83, 0xB0}));
    EXPECT_EQ(pages.errorText, "");
    EXPECT_EQ(pages.pages, (std::vector<std::uint8_t>{0x00, 0x80, 0x83, 0xB0}));
    EXPECT_TRUE(DecodeScsiVpdPages(vpd(0x00, {0x00, 0x80}, 3)).pages.empty());
}

TEST(ScsiCapacity, ReadCapacity16)
{
    struct Case {
        const char* name;
        Bytes answer;
        ScsiCapacity expected;
    };
    const Case cases[] = {
        {"4 TB, 512-byte blocks, 4096-byte physical (exponent 3)",
         {0x00, 0x00, 0x00, 0x01, 0xD1, 0xC0, 0xBE, 0xAF, 0x00, 0x00, 0x02,
          0x00, 0x00, 0x03, 0x00, 0x00, 0,    0,    0,    0,    0,    0,
          0,    0,    0,    0,    0,    0,    0,    0,    0,    0},
         {7814037168, 512, 4096, 4000787030016, ""}},
        {"4Kn, only the 12 bytes needed",
         {0x00, 0x00, 0x00, 0x00, 0x3A, 0x38, 0x60, 0x0F, 0x00, 0x00, 0x10, 0x00},
         {976773136, 4096, 4096, 4000862765056, ""}},
        {"scsi_debug's 8 MiB",
         {0, 0, 0, 0, 0, 0, 0x3F, 0xFF, 0, 0, 0x02, 0x00, 0, 0},
         {16384, 512, 512, 8388608, ""}},
        {"past 2^64 bytes",
         {0x00, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0x02, 0x00},
         {0, 0, 0, 0, "The READ CAPACITY(16) answer gives more than 2^64 bytes"}},
        {"last LBA all ones",
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1},
         {0, 0, 0, 0, "The READ CAPACITY(16) answer gives more than 2^64 bytes"}},
        {"block length 0",
         {0, 0, 0, 0, 0, 0, 0x3F, 0xFF, 0, 0, 0, 0},
         {0, 0, 0, 0, "The READ CAPACITY(16) answer gives a logical block length of 0"}},
        {"cut short",
         {0, 0, 0, 0, 0, 0, 0x3F, 0xFF, 0, 0, 0x02},
         {0, 0, 0, 0,
          "The READ CAPACITY(16) answer is 11 bytes long, shorter than the 12 bytes that hold "
          "the capacity"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeScsiCapacity(c.answer), c.expected) << c.name;
    }
}

} // namespace
} // namespace tovalin
