// SPDX-License-Identifier: GPL-3.0-or-later
// The bytes handed to the driver and the fixed tables that turn its answers into text.

#include "drive/ata_command.h"
#include "drive/attribute_names.h"
#include "drive/command_records.h"
#include "drive/control_codes.h"
#include "drive/driver_error_texts.h"

#include <gtest/gtest.h>

namespace tovalin {
namespace {

// One command and everything derived from it: the control code, the length of the answer and the
// record's bytes.
struct RecordCase {
    AtaCommand command;
    int device;
    bool atapi;
    std::uint32_t code;
    std::size_t outputLength;
    std::uint32_t bufferSize;
    std::array<std::uint8_t, 8> registers; // features .. command, reserved
};

TEST(CommandRecord, FollowsTheCommandTable)
{
    // The sixth register depends on the device number: A0h for 0 and 2, B0h for 1 and 3. Identify
    // changes its command byte from ECh to A1h for a packet device. The command that reads no data
    // has buffer size 0 and its own control code.
    const RecordCase cases[] = {
        {AtaCommand::SmartEnableOperations,
         0,
         false,
         0x7C084,
         528,
         0,
         {0xD8, 1, 1, 0x4F, 0xC2, 0xA0, 0xB0, 0}},
        {AtaCommand::Identify, 1, false, 0x7C088, 529, 512, {0, 1, 1, 0, 0, 0xB0, 0xEC, 0}},
        {AtaCommand::Identify, 0, true, 0x7C088, 529, 512, {0, 1, 1, 0, 0, 0xA0, 0xA1, 0}},
        {AtaCommand::SmartReadData,
         2,
         false,
         0x7C088,
         528,
         512,
         {0xD0, 1, 1, 0x4F, 0xC2, 0xA0, 0xB0, 0}},
        {AtaCommand::SmartReadThresholds,
         3,
         false,
         0x7C088,
         528,
         512,
         {0xD1, 1, 1, 0x4F, 0xC2, 0xB0, 0xB0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("device " + std::to_string(c.device));
        const auto bytes = BuildCommandRecord(c.command, c.device, c.atapi).toBytes();
        // Starts as zeros and is compared whole, so bytes that are not set below must be 0 in the
        // record too.
        std::array<std::uint8_t, 33> expected{};
        // The size is stored low byte first, so 512 becomes 00 02. Two bytes are enough for the
        // sizes in the table.
        expected[0] = static_cast<std::uint8_t>(c.bufferSize);
        expected[1] = static_cast<std::uint8_t>(c.bufferSize >> 8);
        std::copy(c.registers.begin(), c.registers.end(), expected.begin() + 4);
        expected[12] = static_cast<std::uint8_t>(c.device);
        EXPECT_EQ(bytes, expected);
        EXPECT_EQ(ControlCodeOf(c.command), c.code);
        EXPECT_EQ(OutputLengthOf(c.command), c.outputLength);
    }
}

TEST(CommandRecord, RoundTripsThroughItsWireForm)
{
    SENDCMDINPARAMS record = BuildCommandRecord(AtaCommand::SmartReadData, 3, false);
    // A reserved word is given a value so that the round trip also covers fields the commands
    // leave at 0.
    record.dwReserved[2] = 0x01020304;
    const auto back = SENDCMDINPARAMS::fromBytes(record.toBytes());
    EXPECT_EQ(back.toBytes(), record.toBytes());
    EXPECT_EQ(back.irDriveRegs.bDriveHeadReg, 0xB0);
    // The reserved words start at byte 16, so word 2 is at 24, and its lowest byte, 04h, comes
    // first.
    EXPECT_EQ(back.toBytes()[16 + 8], 0x04);
}

TEST(DeviceMap, PresenceAndPacketBits)
{
    // The low four bits of the map mark present devices and the high four the packet devices, one
    // bit each. So 11h is device 0 in both roles, and 08h is device 3, present only.
    EXPECT_TRUE(DevicePresent(0x11, 0));
    EXPECT_TRUE(DeviceIsAtapi(0x11, 0));
    EXPECT_FALSE(DevicePresent(0x11, 1));
    EXPECT_TRUE(DevicePresent(0x22, 1));
    EXPECT_TRUE(DeviceIsAtapi(0x22, 1));
    EXPECT_FALSE(DeviceIsAtapi(0x22, 0));
    EXPECT_TRUE(DevicePresent(0x08, 3));
}

TEST(DriverErrorTexts, CoverTheTableAndNameOtherCodes)
{
    EXPECT_EQ(DriverErrorText(0), "No error");
    EXPECT_EQ(DriverErrorText(1), "Error from IDE controller");
    EXPECT_EQ(DriverErrorText(7), "Could not lock user\"s buffer");
    EXPECT_EQ(DriverErrorText(10),
              "Cmd issued to device not present although drive number is valid");
    // Code 10 is the last with a text of its own; from 11 on the code is put into the message.
    EXPECT_EQ(DriverErrorText(11), "Unknown driver error 11");
    EXPECT_EQ(DriverErrorText(255), "Unknown driver error 255");
}

TEST(AttributeNames, NamedRangesAndUnknown)
{
    // The ids sit at the edges of the named ranges. Two fallback texts exist, "Unknown" and
    // "Unknown Attribute", and they are not interchangeable. The id is an int so that a failure
    // prints a number, not a character.
    const std::pair<int, const char*> cases[] = {
        {1, "Raw Read Error Rate"},
        {4, "Start/Stop Count"},
        {9, "Power On Count"},
        {12, "Power Cycle Count"},
        {13, "Unknown"},
        {191, "Unknown"},
        {192, "Emergency Retract Cycle"},
        {194, "Temperature Celcius"},
        {199, "Ultra ATA CRC Error Rate"},
        {206, "Unknown Attribute"},
        {209, "Offline Seek Perf"},
        {210, "Unknown"},
        {255, "Unknown"},
    };
    for (const auto& [id, name] : cases) {
        EXPECT_EQ(AttributeNames(static_cast<std::uint8_t>(id)), name) << id;
    }
}

TEST(OutputHead, DriverStatusBytesAtTheirOffsets)
{
    OutputBuffer buffer{};
    // Bytes 00 02 read low byte first give 512; the bytes at 4 and 5 hold different values, so
    // swapped status fields would be noticed.
    buffer[0] = 0x00;
    buffer[1] = 0x02;
    buffer[4] = 1;
    buffer[5] = 0x51;
    const auto head = SENDCMDOUTPARAMS::fromBytes(buffer);
    EXPECT_EQ(head.cBufferSize, 512u);
    EXPECT_EQ(head.DriverStatus.bDriverError, 1);
    EXPECT_EQ(head.DriverStatus.bIDEStatus, 0x51);
}

} // namespace
} // namespace tovalin
