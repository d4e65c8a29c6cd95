// SPDX-License-Identifier: GPL-3.0-or-later
// Sense data in both layouts, cut short and unknown, and the one answer that means a drive
// lacks a page or command rather than that something went wrong.

#include "drive/scsi_sense.h"

#include <gtest/gtest.h>
#include <vector>

namespace tovalin {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Fixed-format sense of `length` bytes with the additional length it implies.
Bytes fixedSense(std::uint8_t code, std::uint8_t key, std::uint8_t asc, std::uint8_t ascq,
                 std::size_t length = 18)
{
    Bytes sense(length);
    sense[0] = code;
    if (length > 2) {
        sense[2] = key;
    }
    if (length > 7) {
        sense[7] = static_cast<std::uint8_t>(length - 8);
    }
    if (length > 13) {
        sense[12] = asc;
        sense[13] = ascq;
    }
    return sense;
}

TEST(ScsiSense, ReadsBothLayouts)
{
    struct Case {
        const char* name;
        Bytes sense;
        ScsiSense expected;
    };
    Bytes fixedPastItsLength = fixedSense(0x70, 0x05, 0x24, 0x00);
    fixedPastItsLength[7] = 4; // the drive filled 12 bytes; 12 and 13 are the buffer's
    Bytes validBitAndFlags = fixedSense(0xF0, 0xE3, 0x11, 0x04); // VALID, FILEMARK/EOM/ILI
    const Case cases[] = {
        {"fixed, current",
         fixedSense(0x70, 0x05, 0x24, 0x00),
         {0x05, 0x24, 0x00, false, false, ""}},
        {"fixed, deferred",
         fixedSense(0x71, 0x04, 0x44, 0x00),
         {0x04, 0x44, 0x00, false, true, ""}},
        {"fixed, VALID and flags around the key",
         validBitAndFlags,
         {0x03, 0x11, 0x04, false, false, ""}},
        {"fixed, 8 bytes without codes",
         fixedSense(0x70, 0x06, 0, 0, 8),
         {0x06, 0, 0, false, false, ""}},
        {"fixed, codes past its additional length",
         fixedPastItsLength,
         {0x05, 0, 0, false, false, ""}},
        {"descriptor, current",
         {0x72, 0x05, 0x20, 0x00, 0, 0, 0, 0},
         {0x05, 0x20, 0x00, true, false, ""}},
        {"descriptor, deferred, flags above the key",
         {0x73, 0xF1, 0x5D, 0x10, 0, 0, 0, 0},
         {0x01, 0x5D, 0x10, true, true, ""}},
        {"descriptor, header only", {0x72, 0x02, 0x04, 0x02}, {0x02, 0x04, 0x02, true, false, ""}},
        {"nothing", {}, {0, 0, 0, false, false, "No sense data came back"}},
        {"fixed, 2 bytes",
         {0x70, 0x00},
         {0, 0, 0, false, false, "Fixed sense data of 2 bytes ends before its sense key"}},
        {"descriptor, 3 bytes",
         {0x72, 0x05, 0x24},
         {0, 0, 0, false, false,
          "Descriptor sense data of 3 bytes ends before its sense key and codes"}},
        {"vendor's response code",
         {0x7F, 0x05, 0x24, 0x00, 0, 0, 0, 0},
         {0, 0, 0, false, false, "Sense data with the unknown response code 7Fh"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeScsiSense(c.sense), c.expected) << c.name;
    }
}

TEST(ScsiSense, TellsAMissingPageOrCommandFromAFailure)
{
    struct Case {
        Bytes sense;
        bool notSupported;
    };
    const Case cases[] = {
        {fixedSense(0x70, 0x05, 0x24, 0x00), true},   // invalid field in CDB: no such page
        {fixedSense(0x70, 0x05, 0x20, 0x00), true},   // invalid command operation code
        {{0x72, 0x05, 0x24, 0x00, 0, 0, 0, 0}, true}, // the same in descriptor format
        {fixedSense(0x70, 0x05, 0x24, 0x01), false},  // another invalid field (CDB decryption)
        {fixedSense(0x70, 0x05, 0x25, 0x00), false},  // logical unit not supported
        {fixedSense(0x70, 0x03, 0x24, 0x00), false},  // a medium error is a medium error
        {fixedSense(0x70, 0x04, 0x44, 0x00), false},  // hardware error
        {fixedSense(0x70, 0x06, 0x29, 0x00), false},  // unit attention: power on or reset
        {{0x7F, 0x05, 0x24, 0x00}, false},            // not sense data at all
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsNotSupportedByDrive(DecodeScsiSense(c.sense)), c.notSupported)
            << testing::PrintToString(c.sense);
    }
}

} // namespace
} // namespace tovalin
