// SPDX-License-Identifier: GPL-3.0-or-later
// The power-mode question: the record it sends, the list of commands a platform lets through,
// how an answer is decoded, and what the recording fake was sent for each kind of drive.

#include "drive/ata_command.h"
#include "drive/control_codes.h"
#include "drive/power_mode.h"
#include "platform/recorded/recorded_nvme.h"
#include "support/fake_drive_io.h"
#include "support/sector_builder.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace tovalin {
namespace {

RecordedSectors someSectors()
{
    testing::SectorBuilder drive;
    drive.model("SLEEPER").serial("S1").firmware("FW1").sectors(1000);
    drive.add({194, false, 100, 100, 0, 30});
    return RecordedSectors::fromBytes(drive.identify(), drive.attributes(), drive.thresholds());
}

// Only devices whose bit is set in the map get sectors, and the default 0x01 means device 0 alone.
// An empty count makes the fake answer the power-mode command without registers, which differs
// from a count of 0.
RecordedDrive ataDrive(std::optional<std::uint8_t> count, std::uint8_t deviceMap = 0x01)
{
    RecordedDrive drive;
    drive.deviceMap = deviceMap;
    for (int d = 0; d < 4; ++d) {
        if (DevicePresent(deviceMap, d)) {
            drive.devices[d] = someSectors();
        }
    }
    drive.powerModeCount = count;
    return drive;
}

TEST(CheckPowerModeRecord, IsE5hWithoutDataAndHasRoomForTheRegisters)
{
    // The registers start at byte 4 of the record, behind a 4-byte buffer size that stays 0
    // because no data is asked for. Device 1 shows up twice: as bit 4 of the device register, 0xA0
    // | 0x10 = 0xB0, and as the drive number in byte 12.
    const auto bytes = BuildCommandRecord(AtaCommand::CheckPowerMode, 1, false).toBytes();
    std::array<std::uint8_t, 33> expected{};
    expected[4 + 5] = 0xB0; // device 1
    expected[4 + 6] = 0xE5;
    expected[12] = 1;
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(ControlCodeOf(AtaCommand::CheckPowerMode), SMART_SEND_DRIVE_COMMAND);
    // The reply needs 16 bytes of header, made of a 4-byte size and a 12-byte driver status, and 8
    // more for the returned registers.
    EXPECT_EQ(OutputLengthOf(AtaCommand::CheckPowerMode), 24u);
}

// PermittedCommand looks at the control code and the registers together and gives back the command
// they stand for, or nothing. Going from each command to its registers and back proves that the
// builder and the check agree. A command added to the builder needs a place in this list as well.
TEST(PermittedCommand, NamesTheTenCommandsWithTheirOwnCodeAndNothingElse)
{
    for (const AtaCommand command :
         {AtaCommand::SmartEnableOperations, AtaCommand::Identify, AtaCommand::SmartReadData,
          AtaCommand::SmartReadThresholds, AtaCommand::CheckPowerMode,
          AtaCommand::SmartReturnStatus, AtaCommand::SmartReadSelfTestLog,
          AtaCommand::SmartReadErrorLog, AtaCommand::ReadLogExtSelfTest,
          AtaCommand::ReadLogExtErrors}) {
        const IDEREGS regs = BuildCommandRecord(command, 0, false).irDriveRegs;
        EXPECT_EQ(PermittedCommand(ControlCodeOf(command), regs), command);
        // The same registers under the other of the two codes must be refused, so a command cannot
        // pass with the wrong direction of data.
        const std::uint32_t otherCode = ControlCodeOf(command) == SMART_SEND_DRIVE_COMMAND
                                            ? SMART_RCV_DRIVE_DATA
                                            : SMART_SEND_DRIVE_COMMAND;
        EXPECT_FALSE(PermittedCommand(otherCode, regs)) << static_cast<int>(command);
    }
    // The record built with the last argument true also maps back to Identify, so the check has
    // one answer for both forms.
    EXPECT_EQ(PermittedCommand(SMART_RCV_DRIVE_DATA,
                               BuildCommandRecord(AtaCommand::Identify, 0, true).irDriveRegs),
              AtaCommand::Identify);

    struct Refused {
        const char* what;
        IDEREGS regs;
        std::uint32_t code;
    };
    // Clearing the high cylinder register removes the C2h half of the S.M.A.R.T. signature. The
    // 4Fh half alone is not enough.
    IDEREGS withoutSignature = BuildCommandRecord(AtaCommand::SmartReadData, 0, false).irDriveRegs;
    withoutSignature.bCylHighReg = 0;
    // Reading and writing S.M.A.R.T. data share one command byte and differ in the features
    // register, so the check has to look at the features too.
    IDEREGS smartWriteLog = BuildCommandRecord(AtaCommand::SmartReadData, 0, false).irDriveRegs;
    smartWriteLog.bFeaturesReg = 0xD6;
    // Only the four log sectors are read, each whole and alone: no other log, no second
    // sector, no later page.
    const auto logRead = [](AtaCommand command, auto change) {
        // Starting from registers that would pass and changing a single field ties the refusal to
        // that field.
        IDEREGS regs = BuildCommandRecord(command, 0, false).irDriveRegs;
        change(regs);
        return regs;
    };
    const IDEREGS vendorLog =
        logRead(AtaCommand::SmartReadErrorLog, [](IDEREGS& r) { r.bSectorNumberReg = 0x80; });
    const IDEREGS twoSectors =
        logRead(AtaCommand::SmartReadSelfTestLog, [](IDEREGS& r) { r.bSectorCountReg = 2; });
    const IDEREGS laterPage =
        logRead(AtaCommand::ReadLogExtErrors, [](IDEREGS& r) { r.bCylLowReg = 1; });
    const IDEREGS extFeatures =
        logRead(AtaCommand::ReadLogExtSelfTest, [](IDEREGS& r) { r.bFeaturesReg = 1; });
    const IDEREGS directoryExt =
        logRead(AtaCommand::ReadLogExtSelfTest, [](IDEREGS& r) { r.bSectorNumberReg = 0; });
    // The register rows list features, sector count, sector number, cylinder low, cylinder high,
    // device, command and a reserved byte. STANDBY IMMEDIATE (E0h) and SLEEP (E6h) differ from the
    // permitted E5h in the command byte alone, and either would put a drive to sleep that was only
    // meant to be asked.
    const Refused refused[] = {
        {"STANDBY IMMEDIATE", {0, 0, 0, 0, 0, 0xA0, 0xE0, 0}, SMART_SEND_DRIVE_COMMAND},
        {"SLEEP", {0, 0, 0, 0, 0, 0xA0, 0xE6, 0}, SMART_SEND_DRIVE_COMMAND},
        {"SET FEATURES", {0x02, 0, 0, 0, 0, 0xA0, 0xEF, 0}, SMART_SEND_DRIVE_COMMAND},
        {"S.M.A.R.T. without 4F/C2", withoutSignature, SMART_RCV_DRIVE_DATA},
        {"SMART WRITE LOG", smartWriteLog, SMART_SEND_DRIVE_COMMAND},
        {"SMART READ LOG of a vendor's log", vendorLog, SMART_RCV_DRIVE_DATA},
        {"SMART READ LOG of two sectors", twoSectors, SMART_RCV_DRIVE_DATA},
        {"READ LOG EXT of page 1", laterPage, SMART_RCV_DRIVE_DATA},
        {"READ LOG EXT with features set", extFeatures, SMART_RCV_DRIVE_DATA},
        {"READ LOG EXT of the log directory", directoryExt, SMART_RCV_DRIVE_DATA},
    };
    for (const Refused& r : refused) {
        EXPECT_FALSE(PermittedCommand(r.code, r.regs)) << r.what;
    }
}

TEST(DecodePowerMode, EveryDefinedCountAndNothingElse)
{
    const std::pair<std::uint8_t, PowerMode> defined[] = {
        {0x00, PowerMode::Standby}, {0x01, PowerMode::Standby}, {0x40, PowerMode::Standby},
        {0x41, PowerMode::Active},  {0x80, PowerMode::Idle},    {0x81, PowerMode::Idle},
        {0x82, PowerMode::Idle},    {0x83, PowerMode::Idle},    {0xFF, PowerMode::Active},
    };
    int known = 0;
    // The counter is an int because a byte would wrap from FFh to 0 and the loop would not end.
    for (int count = 0; count <= 0xFF; ++count) {
        PowerMode expected = PowerMode::Unknown;
        for (const auto& [value, mode] : defined) {
            if (value == count) {
                expected = mode;
                ++known;
            }
        }
        EXPECT_EQ(DecodePowerMode(static_cast<std::uint8_t>(count)), expected) << count;
    }
    // Nine hits for nine rows show that the sweep met every value of the table once.
    EXPECT_EQ(known, 9);
    // An unknown mode does not count as sleeping, so a drive that gave no usable answer is treated
    // as awake.
    EXPECT_TRUE(Sleeps(PowerMode::Standby));
    for (const PowerMode awake : {PowerMode::Idle, PowerMode::Active, PowerMode::Unknown}) {
        EXPECT_FALSE(Sleeps(awake));
    }
}

struct Answer {
    const char* what;
    std::optional<std::uint8_t> count; // the fake's answer; nothing: no registers
    int failure;                       // a failing command: its error code
    PowerMode mode;
    // An empty text start also marks the cases in which a count is expected back.
    std::string textStart;
};

TEST(CheckPowerMode, AsksTheDriveOnceAndDecodesItsAnswer)
{
    // The aborted case keeps FFh as its count on purpose. If the failure were overlooked, that
    // count would decode as Active and not as Unknown.
    const Answer answers[] = {
        {"standby", 0x00, 0, PowerMode::Standby, ""},
        {"idle", 0x80, 0, PowerMode::Idle, ""},
        {"active", 0xFF, 0, PowerMode::Active, ""},
        {"aborted: the drive does not know the command", 0xFF, EIO, PowerMode::Unknown,
         "Check Power Mode Command Failed: "},
        {"no registers came back", std::nullopt, 0, PowerMode::Unknown,
         "The answer to CHECK POWER MODE carries no registers"},
    };
    for (const Answer& a : answers) {
        SCOPED_TRACE(a.what);
        // A new fake for each case lets the lists of commands and openings start empty, so the
        // counts below belong to one question.
        FakeDriveIo io;
        io.setDrive(3, ataDrive(a.count));
        if (a.failure != 0) {
            io.failStep(3, DriveStep::CheckPowerMode, -1, {a.failure, 1, 0x51});
        }
        const PowerModeAnswer answer = CheckPowerMode(io, 3);
        EXPECT_EQ(answer.mode, a.mode);
        // Only the start is compared, because a failed command's text goes on with the details of
        // its error.
        EXPECT_EQ(answer.errorText.substr(0, a.textStart.size()), a.textStart);
        EXPECT_EQ(answer.count.has_value(), a.textStart.empty());
        // One command, E5h as built, and nothing that reads: no IDENTIFY, no S.M.A.R.T.
        const auto sent = io.sentCommands();
        // The checks below read sent[0], so an empty list has to stop the test first.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].driveNumber, 3);
        EXPECT_EQ(sent[0].request.registers,
                  TaskFileOf(BuildCommandRecord(AtaCommand::CheckPowerMode, 0, false).irDriveRegs));
        EXPECT_EQ(sent[0].request.transfer, AtaTransfer::None);
        EXPECT_EQ(sent[0].dataLength, 0u);
        EXPECT_EQ(io.openedDrives(), std::vector<int>{3});
        EXPECT_EQ(io.openHandles(), 0);
    }
}

// In the map 0x26 the low four bits say which devices exist and the high four which of them are
// ATAPI. Bits 1 and 2 are set below and bit 5 above, so device 1 is passed over and the question
// goes to device 2.
TEST(CheckPowerMode, GoesToTheFirstAtaDeviceBehindTheHandle)
{
    FakeDriveIo io;
    io.setDrive(0, ataDrive(0x00, 0x26)); // device 0 absent, 1 ATAPI, 2 ATA
    EXPECT_EQ(CheckPowerMode(io, 0).mode, PowerMode::Standby);
    ASSERT_EQ(io.sentCommands().size(), 1u);
    EXPECT_EQ(io.sentCommands()[0].request.device, 2);
}

TEST(CheckPowerMode, NoAnswerWithoutADriveOrForAnNvmeDrive)
{
    FakeDriveIo io;
    io.setDrive(0, ataDrive(0x00));
    // The refused opening still counts as an attempt, which is why drive 0 appears among the
    // opened drives at the end.
    io.failStep(0, DriveStep::Open, -1, {EACCES});
    const PowerModeAnswer refused = CheckPowerMode(io, 0);
    EXPECT_EQ(refused.mode, PowerMode::Unknown);
    EXPECT_EQ(refused.errorText, "Unable to open physical drive: " + ErrorCodeText(EACCES));
    EXPECT_EQ(CheckPowerMode(io, 7).mode, PowerMode::Unknown); // no such drive

    RecordedDrive nvme;
    // An empty recording is enough here: the drive counts as NVMe because the member is set, and
    // no page of it is ever asked for.
    nvme.nvme = RecordedNvme{};
    io.setDrive(1, nvme);
    const PowerModeAnswer controller = CheckPowerMode(io, 1);
    EXPECT_EQ(controller.mode, PowerMode::Unknown);
    EXPECT_FALSE(controller.errorText.empty());
    EXPECT_TRUE(io.sentCommands().empty());
    EXPECT_TRUE(io.sentNvmeCommands().empty());
    // The drive's kind is looked up before any handle is opened, so an NVMe drive is turned down
    // without being touched.
    EXPECT_EQ(io.openedDrives(), (std::vector<int>{0, 7})); // the NVMe drive is not opened
}

// A bridge that answers every non-data command with zero registers and a zero status: a
// count of 00h there is no standby.
class ZeroRegistersBridge final : public DriveIo {
public:
    // Any drive number opens, and each call hands its caller a new handle to own. The status is an
    // output that has to be set before returning.
    std::unique_ptr<DriveHandle> open(int, IoStatus& status) override
    {
        status = IoStatus::success();
        return std::make_unique<Handle>();
    }

private:
    class Handle final : public DriveHandle {
    public:
        // Transport and fault both report success, so the zeros in the registers are the only sign
        // that nothing really answered.
        AtaReply execute(const AtaRequest&, std::span<std::uint8_t>) override
        {
            return {IoStatus::success(), AtaFault::None, AtaRegisters{}};
        }
    };
};

// Count 00h would decode as Standby, and an awake drive would be taken for a sleeping one. The
// status register has to be looked at before the count is believed.
TEST(CheckPowerMode, RegistersWithoutAReadyStatusAreNoAnswer)
{
    ZeroRegistersBridge bridge;
    const PowerModeAnswer answer = CheckPowerMode(bridge, 0);
    EXPECT_EQ(answer.mode, PowerMode::Unknown);
    EXPECT_EQ(answer.errorText, "The drive answered CHECK POWER MODE with status 0000");
}

} // namespace
} // namespace tovalin
