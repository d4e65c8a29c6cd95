// SPDX-License-Identifier: GPL-3.0-or-later
// The read of a drive's own logs: which commands reach which drive, the extended logs where the
// drive has them and the SMART ones otherwise, and what comes back decoded.

#include "drive/ata_command.h"
#include "drive/ata_log_layout.h"
#include "drive/drive_logs.h"
#include "platform/recorded/recorded_nvme.h"
#include "support/fake_drive_io.h"
#include "support/sector_builder.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace tovalin {
namespace {

namespace fs = std::filesystem;

Sector Fixture(const char* name)
{
    Sector sector{};
    std::ifstream in(fs::path(TOVALIN_FIXTURES) / "ata-logs" / "qemu" / name, std::ios::binary);
    in.read(reinterpret_cast<char*>(sector.data()), sector.size());
    EXPECT_EQ(in.gcount(), 512) << name;
    return sector;
}

// A log sector of revision 1 that records nothing, with its checksum.
Sector BlankLog()
{
    Sector sector{};
    sector[0] = 1;
    sector[511] = 0xFF;
    return sector;
}

// The commands sent, a log read with the log it asked for: "B0/D5 06", "2F 07".
std::vector<std::string> Sent(const FakeDriveIo& io)
{
    std::vector<std::string> names;
    for (const SentCommand& sent : io.sentCommands()) {
        std::string name = AtaCommandName(sent.request.registers);
        if (name == "B0/D5" || name == "2F") {
            char log[4];
            std::snprintf(log, sizeof log, " %02X", sent.request.registers.lbaLow);
            name += log;
        }
        names.push_back(name);
    }
    return names;
}

TEST(DriveLogs, EachLogComesFromTheReadTheDriveKeeps)
{
    const struct {
        const char* what;
        std::uint16_t word84;
        std::uint8_t errorLogging; // SMART READ DATA byte 370
        bool smartDataFails;
        bool extendedFails;
        std::vector<std::string> sent;
        bool selfTestsRead;
        std::string selfTestsMissing;
    } cases[] = {
        {"SMART logs by the error logging bit, as QEMU's disk",
         0x4000,
         1,
         false,
         false,
         {"EC", "B0/D0", "B0/D5 06", "B0/D5 01"},
         true,
         ""},
        {"extended logs with READ LOG EXT",
         0x4020,
         1,
         false,
         false,
         {"EC", "B0/D0", "2F 07", "2F 03"},
         true,
         ""},
        {"an extended log missing: the SMART one",
         0x4020,
         1,
         false,
         true,
         {"EC", "B0/D0", "2F 07", "B0/D5 06", "2F 03", "B0/D5 01"},
         true,
         ""},
        {"no logs kept",
         0x4000,
         0,
         false,
         false,
         {"EC", "B0/D0"},
         false,
         "This drive keeps no self-test log"},
        {"no S.M.A.R.T. data: IDENTIFY alone speaks",
         0x4003,
         0,
         true,
         false,
         {"EC", "B0/D0", "B0/D5 06", "B0/D5 01"},
         true,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::SectorBuilder builder;
        builder.model("LOGS").serial("S").firmware("F").sectors(1000);
        builder.word(80, 0x00F0).word(84, c.word84).word(87, 0x4000);
        Sector smart = builder.attributes();
        smart[SmartCapabilityLayout::kErrorLogCapability] = c.errorLogging;
        FakeDriveIo io;
        RecordedSectors sectors =
            RecordedSectors::fromBytes(builder.identify(), smart, builder.thresholds());
        sectors.selfTestLog = {Fixture("self-test-log.bin"), {}};
        sectors.errorLog = {Fixture("error-log.bin"), {}};
        const bool extended = (c.word84 & 0x20) != 0 && !c.extendedFails;
        if (extended) {
            // An extended log's first page: its own layout, here with nothing logged.
            sectors.selfTestLog = sectors.errorLog = {BlankLog(), {}};
        }
        io.drive(0).devices[0] = sectors;
        if (c.smartDataFails) {
            io.failStep(0, DriveStep::ReadAttributes, -1, {EIO, 1, 0x51});
        }
        if (c.extendedFails) {
            io.failStep(0, DriveStep::ExtSelfTestLog, -1, {EIO, 1, 0x51});
            io.failStep(0, DriveStep::ExtErrorLog, -1, {EIO, 1, 0x51});
        }
        const DriveLogs logs = ReadDriveLogs(io, 0);
        EXPECT_EQ(Sent(io), c.sent);
        EXPECT_EQ(logs.errorText, "");
        EXPECT_EQ(logs.selfTests.has_value(), c.selfTestsRead);
        EXPECT_EQ(logs.errors.has_value(), c.selfTestsRead);
        EXPECT_EQ(logs.selfTestsMissing, c.selfTestsMissing);
        EXPECT_EQ(logs.selfTestExecution.has_value(), !c.smartDataFails);
        if (logs.selfTests && !extended) {
            // QEMU's two tests, newest first, and its empty error log.
            EXPECT_EQ(logs.selfTests->errorText, "");
            ASSERT_EQ(logs.selfTests->entries.size(), 2u);
            EXPECT_EQ(logs.selfTests->entries[0].typeText, "Extended offline");
            EXPECT_EQ(logs.selfTests->entries[0].lifetimeHours, 4660u);
            EXPECT_EQ(logs.errors->errorText, "");
            EXPECT_EQ(logs.errors->errorCount, 0u);
        }
    }
}

TEST(DriveLogs, AFailureSaysWhatIsMissingAndWhy)
{
    testing::SectorBuilder builder;
    builder.model("LOGS").serial("S").firmware("F").sectors(1000);
    Sector smart = builder.attributes();
    smart[SmartCapabilityLayout::kErrorLogCapability] = 1;
    FakeDriveIo io;
    io.drive(0).devices[0] =
        RecordedSectors::fromBytes(builder.identify(), smart, builder.thresholds());
    // A recording without logs answers the log reads with why.
    DriveLogs logs = ReadDriveLogs(io, 0);
    EXPECT_EQ(logs.selfTestsMissing,
              "The self-test log could not be read: The self-test log was not recorded");
    EXPECT_EQ(logs.errorsMissing,
              "The error log could not be read: The error log was not recorded");

    io.failStep(0, DriveStep::Identify, -1, {EIO, 1, 0x51});
    logs = ReadDriveLogs(io, 0);
    EXPECT_FALSE(logs.errorText.empty());
    EXPECT_FALSE(logs.selfTests || logs.errors);
}

TEST(DriveLogs, AnNvmeDriveGivesItsErrorInformationLog)
{
    const fs::path folder = fs::path(TOVALIN_FIXTURES) / "nvme" / "QEMU_NVMe_Ctrl--TVN-0001";
    FakeDriveIo io;
    RecordedDrive drive;
    drive.nvme = RecordedNvme::load(folder);
    std::vector<std::uint8_t> entries(64);
    entries[0] = 3; // error count 3
    entries[8] = 1; // submission queue 1
    drive.nvme->errorLog.bytes = entries;
    io.setDrive(0, drive);
    const DriveLogs logs = ReadDriveLogs(io, 0);
    EXPECT_EQ(logs.kind, DriveKind::Nvme);
    EXPECT_EQ(logs.errorText, "");
    ASSERT_TRUE(logs.nvmeErrors);
    ASSERT_EQ(logs.nvmeErrors->entries.size(), 1u);
    EXPECT_EQ(logs.nvmeErrors->entries[0].errorCount, 3u);
    EXPECT_EQ(logs.nvmeErrors->entries[0].submissionQueueId, 1);
    // QEMU's controller runs no self-test, so its self-test log is not asked for.
    EXPECT_EQ(io.sentNvmeCommands(), (std::vector<DriveStep>{DriveStep::NvmeIdentifyController,
                                                             DriveStep::NvmeReadErrorLog}));
    EXPECT_FALSE(logs.abilities.shortAndExtended);
    EXPECT_FALSE(logs.nvmeSelfTests);
    EXPECT_EQ(logs.selfTestsMissing, "This controller runs no self-test");
}

// A controller that runs self-tests (OACS bit 4) is asked its Device Self-test log, whose test
// running shows as the drive's current test.
TEST(DriveLogs, AnNvmeDriveThatRunsSelfTestsGivesItsSelfTestLog)
{
    const fs::path folder = fs::path(TOVALIN_FIXTURES) / "nvme" / "QEMU_NVMe_Ctrl--TVN-0001";
    FakeDriveIo io;
    RecordedDrive drive;
    drive.nvme = RecordedNvme::load(folder);
    (*drive.nvme->identify.bytes)[kNvmeOacsOffset] |= 0x10;
    (*drive.nvme->identify.bytes)[kNvmeEdsttOffset] = 45;
    NvmeSelfTestLogPage page{};
    page[0] = 0x2; // an extended test runs
    page[1] = 60;  // 60% done
    for (std::size_t entry = 0; entry < 20; ++entry) {
        page[4 + entry * 28] = 0x0F; // unused
    }
    page[4] = 0x10; // a short test, completed without error
    page[8] = 200;  // at 200 power-on hours
    drive.nvme->selfTestLog.bytes = page;
    drive.nvme->errorLog.bytes = std::vector<std::uint8_t>(64);
    io.setDrive(0, drive);
    const DriveLogs logs = ReadDriveLogs(io, 0);
    EXPECT_EQ(io.sentNvmeCommands(), (std::vector<DriveStep>{DriveStep::NvmeIdentifyController,
                                                             DriveStep::NvmeReadSelfTestLog,
                                                             DriveStep::NvmeReadErrorLog}));
    EXPECT_TRUE(logs.abilities.shortAndExtended);
    EXPECT_EQ(logs.abilities.extendedMinutes, 45);
    EXPECT_FALSE(logs.abilities.conveyance);
    const SelfTestProgress now = CurrentSelfTest(logs);
    EXPECT_TRUE(now.running);
    EXPECT_EQ(now.remainingPercent, 40);
    ASSERT_TRUE(logs.nvmeSelfTests);
    ASSERT_EQ(logs.nvmeSelfTests->entries.size(), 1u);
    EXPECT_EQ(logs.nvmeSelfTests->entries[0].typeText, "Short");
    EXPECT_EQ(logs.nvmeSelfTests->entries[0].lifetimeHours, 200u);

    // The log that cannot be read says why, and the error log is still read.
    drive.nvme->selfTestLog = {std::nullopt, "no page"};
    io.setDrive(0, drive);
    const DriveLogs failed = ReadDriveLogs(io, 0);
    EXPECT_EQ(failed.selfTestsMissing, "The self-test log could not be read: no page");
    EXPECT_TRUE(failed.nvmeErrors);
}

} // namespace
} // namespace tovalin
