// SPDX-License-Identifier: GPL-3.0-or-later
// Transcripts: the steps of a read as recorded, kept as bytes and replayed through the drive
// layer, give exactly the read the drives give; bad bytes are refused with a reason.

#include "drive/drive_logs.h"
#include "drive/smart_reader.h"
#include "platform/recorded/replayed_drives.h"
#include "platform/transcript/transcript_reader.h"
#include "platform/transcript/transcript_recorder.h"
#include "platform/transcript/transcript_replay.h"
#include "support/drive_reads.h"
#include "support/fake_drive_io.h"
#include "support/recorded_drive_folders.h"
#include "support/sector_builder.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>

namespace tovalin {
namespace {

namespace fs = std::filesystem;
using testing::ExpectSameRead;
using testing::Read;
using testing::ReadFrom;

std::vector<fs::path> recordedDrives()
{
    return testing::RecordedDriveFolders(TOVALIN_FIXTURES);
}

// The transcript of `read` over `drives`, kept as bytes and taken back.
template <typename Reading> Transcript RecordedThroughBytes(DriveIo& drives, Reading read)
{
    // The recorder takes transcript by reference and read drives it, so the steps end up in
    // transcript while the answers read got are dropped.
    Transcript transcript;
    TranscriptRecorder recorder(drives, transcript);
    read(recorder);
    std::string problem;
    const auto kept = DecodeTranscript(EncodeTranscript(transcript), problem);
    // An ASSERT cannot stand in a function that returns a value, so a failed decoding is only
    // noted here. The empty transcript returned then is what the caller replays.
    EXPECT_TRUE(kept.has_value()) << problem;
    return kept.value_or(Transcript());
}

// Records a read of drive `driveNumber`, keeps the transcript as bytes, and replays it.
Read RecordedAndReplayed(DriveIo& drives, int driveNumber = 0, int replayedNumber = 0)
{
    // The kind comes from the live drives and is handed to the replay beside the transcript. With
    // replayedNumber other than driveNumber, the replay is asked for a drive that was not
    // recorded.
    TranscriptDriveIo replay(
        RecordedThroughBytes(drives, [&](DriveIo& d) { ReadFrom(d, driveNumber); }),
        drives.driveKind(driveNumber));
    return ReadFrom(replay, replayedNumber);
}

TEST(Transcript, EveryRecordedDriveReplaysIntoTheSameRead)
{
    for (const fs::path& folder : recordedDrives()) {
        SCOPED_TRACE(folder.filename().string());
        // One folder at a time, so each recorded drive is number 0, the default of
        // RecordedAndReplayed.
        ReplayedDrives drives({folder});
        ExpectSameRead(RecordedAndReplayed(*drives.drives()), ReadFrom(*drives.drives(), 0));
    }
}

TEST(Transcript, FailuresReplayWithTheirTexts)
{
    ReplayedDrives drives({fs::path(TOVALIN_FIXTURES) / "ata" / "WDC_WD20EARS-00MVWB0"});
    FakeDriveIo io(drives);
    // The codes are Linux errno values: 13 is EACCES, 5 is EIO and 22 is EINVAL.
    const struct {
        DriveStep step;
        int errorCode;
    } failures[] = {{DriveStep::Open, 13},
                    {DriveStep::Identify, 5},
                    {DriveStep::ReadThresholds, 5},
                    {DriveStep::ReadAttributes, 22}};
    for (const auto& f : failures) {
        // io is shared by all cases, so an open failure left from the first would hide the steps
        // that follow it.
        io.clearFailures();
        io.failStep(0, f.step, -1, {f.errorCode, 4, 0x51});
        const Read direct = ReadFrom(io, 0);
        // Without an error text the comparison below could pass on two good reads and say nothing
        // about failures. The failure has to last for two reads of io, this direct one and the
        // recorded one.
        ASSERT_FALSE(direct.errorText.empty());
        ExpectSameRead(RecordedAndReplayed(io), direct);
    }
}

// The drive's own verdict is kept in the registers of its answer; a drive that gives none, or
// refuses the command, leaves it unknown and the read good.
TEST(Transcript, TheVerdictReplaysFromTheRecordedRegisters)
{
    using Pair = std::optional<std::pair<std::uint8_t, std::uint8_t>>;
    // The pair is LBA mid and high: 4Fh/C2h passes, F4h/2Ch fails, and half of each counts as
    // neither. The refused case carries the failing pair on purpose: registers of a command that
    // failed must not become a verdict.
    const struct {
        const char* what;
        Pair registers;
        bool refused;
        DriveVerdict verdict;
    } cases[] = {
        {"passed", std::pair<std::uint8_t, std::uint8_t>{0x4F, 0xC2}, false, DriveVerdict::Passed},
        {"failing", std::pair<std::uint8_t, std::uint8_t>{0xF4, 0x2C}, false,
         DriveVerdict::Failing},
        {"pair of neither", std::pair<std::uint8_t, std::uint8_t>{0x4F, 0x2C}, false,
         DriveVerdict::Unknown},
        {"no registers back", std::nullopt, false, DriveVerdict::Unknown},
        {"command refused", std::pair<std::uint8_t, std::uint8_t>{0xF4, 0x2C}, true,
         DriveVerdict::Unknown},
    };
    ReplayedDrives drives({fs::path(TOVALIN_FIXTURES) / "ata" / "WDC_WD20EARS-00MVWB0"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeDriveIo io(drives);
        io.drive(0).verdictRegisters = c.registers;
        if (c.refused) {
            io.failStep(0, DriveStep::ReturnStatus, -1, {5, 4, 0x51});
        }
        const Read direct = ReadFrom(io, 0);
        EXPECT_TRUE(direct.ok) << direct.errorText;
        EXPECT_EQ(direct.errorText, "");
        EXPECT_EQ(direct.result.Verdict, c.verdict);
        // An unknown verdict must not cost the read its attributes.
        EXPECT_GT(direct.result.AttributeCount, 0);
        ExpectSameRead(RecordedAndReplayed(io), direct);
    }
}

// A log read replays into the logs the drive gave: from the extended logs, from the SMART ones
// after an extended one failed, from an NVMe controller, and a drive that fails IDENTIFY.
TEST(Transcript, LogReadsReplayFromTheirTranscript)
{
    // Records one log read of drive 0 and returns what a second one gets from the transcript
    // alone. Callers compare it with a direct read of their own.
    const auto logsOf = [](DriveIo& drives) {
        TranscriptDriveIo replay(
            RecordedThroughBytes(drives, [](DriveIo& d) { ReadDriveLogs(d, 0); }),
            drives.driveKind(0));
        return ReadDriveLogs(replay, 0);
    };
    // Presence is asserted before each dereference, since only one side may hold a log. A failed
    // ASSERT leaves just this lambda, and the test goes on. NVMe self-tests are not compared here
    // but at the end of the test.
    const auto expectSame = [](const DriveLogs& a, const DriveLogs& b) {
        EXPECT_EQ(a.errorText, b.errorText);
        EXPECT_EQ(a.selfTestExecution, b.selfTestExecution);
        EXPECT_EQ(a.selfTestsMissing, b.selfTestsMissing);
        EXPECT_EQ(a.errorsMissing, b.errorsMissing);
        ASSERT_EQ(a.selfTests.has_value(), b.selfTests.has_value());
        if (a.selfTests) {
            EXPECT_EQ(a.selfTests->entries, b.selfTests->entries);
        }
        ASSERT_EQ(a.errors.has_value(), b.errors.has_value());
        if (a.errors) {
            EXPECT_EQ(a.errors->entries, b.errors->entries);
        }
        ASSERT_EQ(a.nvmeErrors.has_value(), b.nvmeErrors.has_value());
        if (a.nvmeErrors) {
            EXPECT_EQ(a.nvmeErrors->entries, b.nvmeErrors->entries);
        }
    };
    for (const bool extendedFails : {false, true}) {
        SCOPED_TRACE(extendedFails);
        testing::SectorBuilder builder;
        builder.model("LOGS").serial("S").firmware("F").sectors(1000);
        // Word 84 is valid when bit 14 is set and bit 15 clear. Its 4023h also sets bits 0, 1 and
        // 5: SMART error log, self-tests and general purpose logging. Word 87 has the valid mark
        // alone.
        builder.word(80, 0x00F0).word(84, 0x4023).word(87, 0x4000);
        Sector log{};
        log[0] = 1;
        log[2] = 0x01; // a short test
        log[4] = 0x34; // 4660 hours
        log[5] = 0x12;
        log[508] = 1; // the newest descriptor is the first
        // All 512 bytes must add up to 0 modulo 256. The bytes set above sum to 49h, so the
        // checksum is 100h - 49h = B7h.
        log[511] = static_cast<std::uint8_t>(0x100 - (1 + 1 + 0x34 + 0x12 + 1));
        FakeDriveIo io;
        RecordedSectors sectors = RecordedSectors::fromBytes(
            builder.identify(), builder.attributes(), builder.thresholds());
        sectors.selfTestLog = {log, {}};
        io.drive(0).devices[0] = sectors;
        if (extendedFails) {
            io.failStep(0, DriveStep::ExtSelfTestLog, -1, {EIO, 4, 0x51});
        }
        // With the extended log failing, self-tests must still be found, which shows the fall back
        // to the SMART log.
        const DriveLogs direct = ReadDriveLogs(io, 0);
        EXPECT_TRUE(direct.selfTests);
        expectSame(logsOf(io), direct);
        // This failure is added to any set above, so direct no longer applies and a new direct
        // read is taken for comparison.
        io.failStep(0, DriveStep::Identify, -1, {EIO, 4, 0x51});
        expectSame(logsOf(io), ReadDriveLogs(io, 0));
    }
    FakeDriveIo nvme;
    RecordedDrive drive;
    drive.nvme =
        RecordedNvme::load(fs::path(TOVALIN_FIXTURES) / "nvme" / "QEMU_NVMe_Ctrl--TVN-0001");
    // An NVMe error entry is 64 bytes long, so this is exactly one. Filling it with 01h gives it
    // an error count other than zero, as zero marks an entry that is not in use.
    drive.nvme->errorLog.bytes = std::vector<std::uint8_t>(64, 0x01);
    nvme.setDrive(0, drive);
    const DriveLogs direct = ReadDriveLogs(nvme, 0);
    ASSERT_TRUE(direct.nvmeErrors);
    EXPECT_EQ(direct.nvmeErrors->entries.size(), 1u);
    expectSame(logsOf(nvme), direct);

    // A controller that runs self-tests: its self-test log travels too.
    (*drive.nvme->identify.bytes)[kNvmeOacsOffset] |= 0x10;
    // Byte 0 is the test now running (1, short) and byte 1 its percentage done. Results of 28
    // bytes start at byte 4, with the test in the high half of the first byte and the outcome in
    // the low half. The power-on hours start 4 bytes into a result, hence page[8].
    NvmeSelfTestLogPage page{};
    page[0] = 0x1;
    page[1] = 30;
    page[4] = 0x27; // extended, failed segments
    page[8] = 77;
    // Outcome Fh marks an unused result. Left at zero, the other 19 would read as completed
    // without error. The last one starts at 4 + 19 * 28 = 536.
    for (std::size_t entry = 1; entry < 20; ++entry) {
        page[4 + entry * 28] = 0x0F;
    }
    drive.nvme->selfTestLog.bytes = page;
    nvme.setDrive(0, drive);
    const DriveLogs tested = ReadDriveLogs(nvme, 0);
    ASSERT_TRUE(tested.nvmeSelfTests);
    const DriveLogs replayed = logsOf(nvme);
    expectSame(replayed, tested);
    ASSERT_TRUE(replayed.nvmeSelfTests);
    EXPECT_EQ(replayed.nvmeSelfTests->entries, tested.nvmeSelfTests->entries);
    EXPECT_EQ(replayed.nvmeSelfTests->completionPercent, 30);
}

TEST(Transcript, AReadTheTranscriptDoesNotHoldFails)
{
    ReplayedDrives drives({fs::path(TOVALIN_FIXTURES) / "ata" / "SAMSUNG_HS122JC"});
    // Recorded as drive 0 but replayed as drive 1, so the steps asked for differ from those held.
    const Read other = RecordedAndReplayed(*drives.drives(), 0, 1);
    EXPECT_FALSE(other.ok);
    EXPECT_NE(other.errorText.find(TranscriptReplay::kMismatchText), std::string::npos)
        << other.errorText;
}

TEST(Transcript, BadBytesAreRefusedWithAReason)
{
    Transcript one;
    TranscriptStep open;
    open.first = 2;
    open.ok = false;
    open.systemText = "Permission denied";
    one.steps.push_back(open);
    const std::vector<std::uint8_t> good = EncodeTranscript(one);
    std::string problem;
    // Most cases below are this encoding with one thing changed, so it must decode by itself
    // first.
    ASSERT_TRUE(DecodeTranscript(good, problem).has_value());
    EXPECT_EQ(*DecodeTranscript(good, problem), one);

    auto withByte = [&](std::size_t at, std::uint8_t value) {
        auto bytes = good;
        bytes.at(at) = value;
        return bytes;
    };
    // Bytes 4 to 7 hold the step count and the first step starts at 8. Its done flag is at 8 + 1 +
    // 4 + 4 + 4 + 8 + 4 = 33. The reasons also fix the order of checks: 65 steps are refused
    // before the missing ones are read, and an oversized block of zeros for its size before its
    // first bytes.
    const struct {
        std::vector<std::uint8_t> bytes;
        const char* reason;
    } bad[] = {
        {{}, "ends inside"},
        {std::vector<std::uint8_t>(good.begin(), good.end() - 1), "ends inside"},
        {withByte(0, 'X'), "not a transcript"},
        {withByte(4, 65), "more than 64 steps"},
        {withByte(8, 99), "no known kind"},
        {withByte(8 + 1 + 4 + 4 + 4 + 8 + 4, 7), "neither done nor failed"},
        {[&] {
             auto bytes = good;
             bytes.push_back(0);
             return bytes;
         }(),
         "bytes follow"},
        {std::vector<std::uint8_t>(TranscriptLimits::kMaxBytes + 1), "larger than"},
    };
    for (const auto& b : bad) {
        // Cleared so that a reason left by the case before cannot satisfy this one.
        problem.clear();
        EXPECT_FALSE(DecodeTranscript(b.bytes, problem).has_value()) << b.reason;
        EXPECT_NE(problem.find(b.reason), std::string::npos) << problem;
    }
}

} // namespace
} // namespace tovalin
