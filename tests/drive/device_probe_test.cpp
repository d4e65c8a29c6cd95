// SPDX-License-Identifier: GPL-3.0-or-later
// The conversation with the driver up to IDENTIFY, and the failure texts of a read,
// checked against what the recording fake was sent.

#include "drive/drive_identity.h"
#include "drive/smart_reader.h"
#include "support/fake_drive_io.h"
#include "support/sector_builder.h"

#include <cerrno>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

namespace tovalin {
namespace {

using testing::SectorBuilder;

// The tests rely on these values: 1000 sectors give 512000 bytes, attribute 194 gives a
// temperature of 41, and with attribute 9 the record has two attributes. The serial is built from
// the model, so either one shows which device answered.
RecordedSectors sectorsOf(std::string_view model)
{
    SectorBuilder drive;
    drive.model(model).serial("SER-" + std::string(model)).firmware("FW1").sectors(1000);
    drive.add({194, false, 100, 100, 0, 41}).add({9, false, 100, 100, 0, 99});
    return RecordedSectors::fromBytes(drive.identify(), drive.attributes(), drive.thresholds());
}

// A drive with the given device map and a recorded device at each present position.
RecordedDrive driveWith(std::uint8_t deviceMap)
{
    RecordedDrive drive;
    drive.deviceMap = deviceMap;
    // Each device is named after its position, so a test can tell from the model alone which one
    // was read. With map 0x03 positions 0 and 1 get sectors, and 2 and 3 stay without any.
    for (int d = 0; d < 4; ++d) {
        if (DevicePresent(deviceMap, d)) {
            drive.devices[d] = sectorsOf("DEVICE " + std::to_string(d));
        }
    }
    return drive;
}

// Expected texts take the system's wording through the same function as the code under test, so
// they hold on platforms that word an error differently.
std::string message(int code)
{
    return ErrorCodeText(code);
}

// The S.M.A.R.T. commands share one command code and differ in the features register, so both are
// kept.
struct Sent {
    std::uint8_t device;
    std::uint8_t command;
    std::uint8_t features;
    std::uint8_t driveHead;
};

// Lists only commands, in the order they were sent. Opening the drive does not appear here, which
// is why tests of a failed open can expect an empty list.
std::vector<Sent> sent(const FakeDriveIo& io)
{
    std::vector<Sent> out;
    for (const auto& command : io.sentCommands()) {
        const AtaRequest& r = command.request;
        out.push_back({static_cast<std::uint8_t>(r.device), r.registers.command,
                       r.registers.features, r.registers.device});
    }
    return out;
}

TEST(GetDriveIdentity, StopsAtFirstAnsweringDevice)
{
    FakeDriveIo io;
    // Both positions are present, so only the rule of stopping at the first answer keeps device 1
    // untouched.
    io.setDrive(0, driveWith(0x03));
    std::string error, model, serial;
    std::int64_t total = -1;
    ASSERT_TRUE(GetDriveIdentity(io, 0, error, model, serial, total));
    EXPECT_EQ(model, "DEVICE 0");
    EXPECT_EQ(serial, "SER-DEVICE 0");
    EXPECT_EQ(total, 512000);
    EXPECT_EQ(error, "");
    for (const auto& s : sent(io)) {
        EXPECT_EQ(s.device, 0) << "device 1 must never be addressed";
    }
    EXPECT_EQ(sent(io).size(), 2u); // enable, identify
}

TEST(DeviceProbe, PacketDeviceGetsNoEnableAndIdentifyPacket)
{
    FakeDriveIo io;
    // Bit 1 of the map marks the device at position 1 as present, and bit 5 marks that same device
    // as a packet device.
    io.setDrive(0, driveWith(0x22));
    std::string error, model, serial;
    std::int64_t total = 0;
    ASSERT_TRUE(GetDriveIdentity(io, 0, error, model, serial, total));
    const auto commands = sent(io);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].command, 0xA1);
    // The drive/head register starts from 0xA0, and 0x10 selects the second device of the pair:
    // 0xA0 | 0x10 = 0xB0.
    EXPECT_EQ(commands[0].driveHead, 0xB0);
    EXPECT_EQ(commands[0].device, 1);
    EXPECT_EQ(io.sentCommands()[0].dataLength, 512u);
}

TEST(DeviceProbe, EmptyDeviceMapSendsNothing)
{
    FakeDriveIo io;
    io.setDrive(0, driveWith(0x00));
    TSmartResult r;
    // Starts with old text to show that the read clears it even when there is nothing to ask and
    // no failure to report.
    std::string error = "stale";
    EXPECT_FALSE(ReadSmartResult(io, 0, r, error));
    EXPECT_EQ(error, "");
    // -1 means that no device answered; 0 would be a real position.
    EXPECT_EQ(r.DeviceNumber, -1);
    EXPECT_TRUE(io.sentCommands().empty());
    EXPECT_EQ(io.openHandles(), 0);
}

// IDENTIFY words 82, 83, 85 and 87 of a drive that supports S.M.A.R.T. and has it off.
constexpr std::uint16_t kSmartSupported = 0x0001;
// In words 83 and 87 the top two bits must be 01 for the words to count. 0x4000 has that pattern,
// while 0, 0xC000 and 0xFFFF do not.
constexpr std::uint16_t kWordsValid = 0x4000;

// Word 82 bit 0 says S.M.A.R.T. is supported and word 85 bit 0 that it is on. Word 83 vouches for
// the first and word 87 for the second, so each can be made invalid by itself.
RecordedDrive driveWithSmart(std::uint16_t word82, std::uint16_t word83, std::uint16_t word85,
                             std::uint16_t word87)
{
    SectorBuilder builder;
    builder.model("DEVICE 0").serial("SER").firmware("FW1").sectors(1000);
    builder.add({194, false, 100, 100, 0, 41});
    builder.word(82, word82).word(83, word83).word(85, word85).word(87, word87);
    RecordedDrive drive;
    drive.deviceMap = 0x01;
    drive.devices[0] =
        RecordedSectors::fromBytes(builder.identify(), builder.attributes(), builder.thresholds());
    return drive;
}

TEST(DeviceProbe, FailedEnableIsNotFatalButItsTextStays)
{
    FakeDriveIo io;
    // The drive must report S.M.A.R.T. as supported but off, or the read would never send the
    // enable command that is meant to fail.
    io.setDrive(0, driveWithSmart(kSmartSupported, kWordsValid, 0, kWordsValid));
    // The failure holds the system error, the driver's error code and the IDE status. Code 1 reads
    // as "Error from IDE controller" and 0x51 is printed as 0051 in the texts that include them.
    io.failStep(0, DriveStep::SmartEnable, 0, {EIO, 1, 0x51});
    TSmartResult r;
    std::string error;
    // True with a text that is not empty: success is told by the return value, never by an empty
    // text.
    EXPECT_TRUE(ReadSmartResult(io, 0, r, error));
    EXPECT_EQ(error, "SMART Enable Command Failed, Drive: 0 : " + message(EIO));
    EXPECT_EQ(r.Temperature, 41);
}

TEST(DeviceProbe, LaterDeviceAnswersAfterEarlierFails)
{
    FakeDriveIo io;
    io.setDrive(0, driveWith(0x03));
    // Only position 0 fails, so the loop over the devices has to go on to position 1 instead of
    // giving up.
    io.failStep(0, DriveStep::Identify, 0, {EIO, 1, 0x51});
    TSmartResult r;
    std::string error;
    ASSERT_TRUE(ReadSmartResult(io, 0, r, error));
    EXPECT_EQ(r.DeviceNumber, 1);
    EXPECT_EQ(r.ModelNumber, "DEVICE 1");
    EXPECT_EQ(error,
              "Identify Command Failed on Drive: Error from IDE controller bIDEStatus=0051 : " +
                  message(EIO));

    std::string identityError, model, serial;
    std::int64_t total = 0;
    EXPECT_TRUE(GetDriveIdentity(io, 0, identityError, model, serial, total));
    // Both entry points must report the same failure, although the identity read sends its enable
    // command before IDENTIFY.
    EXPECT_EQ(identityError, error);
}

TEST(DeviceProbe, OpenFailureEndsTheRead)
{
    FakeDriveIo io;
    io.setDrive(0, driveWith(0x01));
    io.failStep(0, DriveStep::Open, -1, {EACCES});
    TSmartResult r;
    std::string error;
    EXPECT_FALSE(ReadSmartResult(io, 0, r, error));
    EXPECT_EQ(error, "Unable to open physical drive: " + message(EACCES));
    // Without a handle no command may go out, not even to a device that the map would show as
    // present.
    EXPECT_TRUE(io.sentCommands().empty());
}

TEST(DeviceProbe, MissingDriveNumberFailsToOpen)
{
    FakeDriveIo io;
    io.setDrive(0, driveWith(0x01));
    TSmartResult r;
    std::string error;
    // Only drive 0 was set up, so the fake answers the open of drive 7 with ENOENT.
    EXPECT_FALSE(ReadSmartResult(io, 7, r, error));
    EXPECT_EQ(error, "Unable to open physical drive: " + message(ENOENT));
}

// A read changes no drive's state: SMART ENABLE OPERATIONS goes out, after IDENTIFY, only to a
// drive whose IDENTIFY says it supports S.M.A.R.T. and has it off. The identity read still
// switches it on first, as it always did.
TEST(ReadSmartResult, SwitchesSmartOnOnlyWhereIdentifySaysItIsOff)
{
    const struct {
        const char* what;
        RecordedDrive drive;
        bool switchedOn;
    } cases[] = {
        {"on", driveWithSmart(kSmartSupported, kWordsValid, 0x0001, kWordsValid), false},
        {"off", driveWithSmart(kSmartSupported, kWordsValid, 0, kWordsValid), true},
        {"not supported", driveWithSmart(0, kWordsValid, 0, kWordsValid), false},
        {"supported words not valid", driveWithSmart(kSmartSupported, 0, 0, kWordsValid), false},
        {"enabled words not valid", driveWithSmart(kSmartSupported, kWordsValid, 0, 0xC000), false},
        {"words all set", driveWithSmart(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF), false},
        {"a drive that tells nothing", driveWith(0x01), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeDriveIo io;
        io.setDrive(0, c.drive);
        TSmartResult r;
        std::string error;
        ASSERT_TRUE(ReadSmartResult(io, 0, r, error));
        EXPECT_EQ(error, "");
        EXPECT_EQ(r.Temperature, 41);
        // IDENTIFY, then SMART ENABLE OPERATIONS where needed, READ DATA, READ THRESHOLDS and
        // RETURN STATUS.
        std::vector<std::uint8_t> expected = {0xEC, 0xD0, 0xD1, 0xDA};
        if (c.switchedOn) {
            // The enable command belongs directly after IDENTIFY, whose answer decides whether it
            // is needed, and before the first data read: EC, D8, D0, D1, DA.
            expected.insert(expected.begin() + 1, 0xD8);
        }
        std::vector<std::uint8_t> registers;
        for (const Sent& command : sent(io)) {
            // IDENTIFY is told by its command code and the S.M.A.R.T. commands by their features
            // value, which lets one list of bytes describe the whole conversation.
            registers.push_back(command.command == 0xEC ? 0xEC : command.features);
        }
        EXPECT_EQ(registers, expected);
        EXPECT_EQ(io.sentCommands().front().dataLength, 512u);
        // RETURN STATUS comes last and answers through the registers, so it asks for no data,
        // whereas IDENTIFY asks for a full sector.
        EXPECT_EQ(io.sentCommands().back().dataLength, 0u);

        // A second fake keeps the commands of the identity read apart from those already recorded
        // by the full read.
        FakeDriveIo identityIo;
        identityIo.setDrive(0, c.drive);
        std::string identityError, model, serial;
        std::int64_t total = 0;
        EXPECT_TRUE(GetDriveIdentity(identityIo, 0, identityError, model, serial, total));
        const auto identity = sent(identityIo);
        // Two commands in every case: this path enables first and asks afterwards, whatever the
        // drive says about its state.
        ASSERT_EQ(identity.size(), 2u);
        EXPECT_EQ(identity[0].features, 0xD8);
        EXPECT_EQ(identity[1].command, 0xEC);
    }
}

TEST(ReadSmartResult, FailedSectorReadKeepsIdentityWithoutAttributes)
{
    struct Case {
        DriveStep step;
        std::string text;
    };
    const Case cases[] = {
        {DriveStep::ReadAttributes,
         "SMART Read Attr Command Failed, Drive: 0 : " + message(EIO) +
             "; DriverStatus: Error from IDE controller; bIDEStatus=0051"},
        {DriveStep::ReadThresholds,
         "SMART Read Threshold Command Failed, Drive: 0 : " + message(EIO) +
             "; DriverStatus: Unknown driver error 12; bIDEStatus=0041"},
    };
    for (const auto& c : cases) {
        FakeDriveIo io;
        io.setDrive(0, driveWith(0x01));
        // The two steps get different codes to cover both wordings: 1 has a text of its own, while
        // 12 falls back to "Unknown driver error 12".
        io.failStep(0, c.step, 0,
                    {EIO, static_cast<std::uint8_t>(c.step == DriveStep::ReadAttributes ? 1 : 12),
                     static_cast<std::uint8_t>(c.step == DriveStep::ReadAttributes ? 0x51 : 0x41)});
        TSmartResult r;
        std::string error;
        EXPECT_FALSE(ReadSmartResult(io, 0, r, error));
        EXPECT_EQ(error, c.text);
        // Identity was read before the step that failed, so it stays in the record even though the
        // read as a whole returns false.
        EXPECT_EQ(r.DeviceNumber, 0);
        EXPECT_EQ(r.ModelNumber, "DEVICE 0");
        // Also holds when only the thresholds fail: the attribute sector had arrived by then, but
        // no attributes are filled in from it alone.
        EXPECT_EQ(r.AttributeCount, 0);
        EXPECT_EQ(r.Temperature, 0);
    }
}

TEST(ReadSmartResult, FailureOfFirstDeviceStaysInTextWhenSecondSucceeds)
{
    FakeDriveIo io;
    io.setDrive(0, driveWith(0x03));
    io.failStep(0, DriveStep::ReadAttributes, 0, {EIO, 1, 0x51});
    TSmartResult r;
    std::string error;
    ASSERT_TRUE(ReadSmartResult(io, 0, r, error));
    EXPECT_EQ(r.DeviceNumber, 1);
    // Attributes 194 and 9 of device 1; nothing of the failed device 0 is counted.
    EXPECT_EQ(r.AttributeCount, 2);
    EXPECT_TRUE(error.starts_with("SMART Read Attr Command Failed, Drive: 0 : "));
}

TEST(ReadSmartResult, ExceptionBecomesTextAndNeverEscapes)
{
    struct Case {
        DriveStep step;
        // A callable rather than a stored exception, so that each case can throw its own type,
        // including an int that does not derive from std::exception.
        std::function<void()> raise;
        std::string text;
    };
    const Case cases[] = {
        {DriveStep::ReadThresholds, [] { throw std::runtime_error("  device vanished\r\n"); },
         "SMART Failed - device vanished"},
        {DriveStep::Open, [] { throw std::runtime_error(""); }, "SMART Failed - "},
        {DriveStep::Identify, [] { throw 42; }, "SMART Failed - "},
    };
    for (const auto& c : cases) {
        FakeDriveIo io;
        io.setDrive(0, driveWith(0x01));
        // Captures the case by reference, which is fine because the fake is destroyed at the end
        // of the same loop pass. Throwing at the chosen step puts the exception in the middle of
        // the conversation. The surrounding blanks and line ends of its message must be trimmed
        // from the text.
        io.setStepHook([&c](DriveStep step, int, int) {
            if (step == c.step) {
                c.raise();
            }
        });
        TSmartResult r;
        std::string error;
        // Starts as true so that the false below can only come from the call having returned
        // normally.
        bool ok = true;
        EXPECT_NO_THROW(ok = ReadSmartResult(io, 0, r, error));
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, c.text);
        EXPECT_EQ(r.AttributeCount, 0);
        EXPECT_EQ(io.openHandles(), 0) << "the handle is closed on the exception path";
    }
}

// Unlike ReadSmartResult, which turns an exception into text, the identity read lets it reach the
// caller. What the two share is that the handle is closed first.
TEST(GetDriveIdentity, PassesExceptionsOnAfterClosingTheDrive)
{
    FakeDriveIo io;
    io.setDrive(0, driveWith(0x01));
    io.setStepHook([](DriveStep step, int, int) {
        if (step == DriveStep::Identify) {
            throw std::runtime_error("gone");
        }
    });
    std::string error, model, serial;
    std::int64_t total = 0;
    EXPECT_THROW(GetDriveIdentity(io, 0, error, model, serial, total), std::runtime_error);
    EXPECT_EQ(io.openHandles(), 0);
}

TEST(ReadSmartResult, OverwritesEveryFieldOfAReusedRecord)
{
    // The first read fills two slots, the serial, the temperature and the hours, so there is
    // something to be left behind in the record.
    FakeDriveIo full;
    full.setDrive(0, driveWith(0x01));
    TSmartResult r;
    std::string error;
    ASSERT_TRUE(ReadSmartResult(full, 0, r, error));
    ASSERT_EQ(r.AttributeCount, 2);

    SectorBuilder small;
    // One attribute and no serial, temperature or hours: each of these must fall back to empty or
    // 0, and slot 1 must be blank again.
    small.model("SMALL").add({5, true, 100, 100, 36, 3});
    FakeDriveIo io;
    // Sets no device map, so the test depends on the fake's default map showing position 0 as
    // present.
    io.drive(0).devices[0] =
        RecordedSectors::fromBytes(small.identify(), small.attributes(), small.thresholds());
    ASSERT_TRUE(ReadSmartResult(io, 0, r, error));
    EXPECT_EQ(r.AttributeCount, 1);
    EXPECT_EQ(r.SerialNumber, "");
    EXPECT_EQ(r.Temperature, 0);
    EXPECT_EQ(r.HoursRunning, 0);
    EXPECT_EQ(r.AttrId[1], 0);
    EXPECT_EQ(r.AttrName[1], "");
    EXPECT_EQ(r.AttrState[1], "");
}

TEST(RecordedDriveIo, BadSectorFilesFailTheirCommandWithAClearText)
{
    const auto folder =
        std::filesystem::temp_directory_path() /
        ("tovalin-sectors-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(folder);
    const auto drive = sectorsOf("SHORT");
    {
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete on disk before the recording is read.
        std::ofstream(folder / "identify.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(drive.identify.bytes->data()), 512);
        // Only 100 of the 512 bytes are written, which makes the attribute read fail while
        // IDENTIFY still works.
        std::ofstream(folder / "smart.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(drive.attributes.bytes->data()), 100);
    }
    RecordedDriveIo io(folder);
    TSmartResult r;
    std::string error;
    EXPECT_FALSE(ReadSmartResult(io, 0, r, error));
    EXPECT_EQ(r.ModelNumber, "SHORT");
    EXPECT_EQ(error, "SMART Read Attr Command Failed, Drive: 0 : smart.bin holds 100 bytes, not "
                     "one 512-byte sector; DriverStatus: No error; bIDEStatus=0000");

    // Removed first because copy_file reports an error when the target exists. The content of the
    // copy does not matter: it has the right length, so the read gets past the attributes and
    // stops at the missing thresholds.
    std::filesystem::remove(folder / "smart.bin");
    std::filesystem::copy_file(folder / "identify.bin", folder / "smart.bin");
    RecordedDriveIo noThresholds(folder);
    EXPECT_FALSE(ReadSmartResult(noThresholds, 0, r, error));
    EXPECT_EQ(error, "SMART Read Threshold Command Failed, Drive: 0 : thresholds.bin is missing; "
                     "DriverStatus: No error; bIDEStatus=0000");
    // Every check above is an EXPECT, which lets the test run on after a failed one and still
    // reach this cleanup.
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace tovalin
