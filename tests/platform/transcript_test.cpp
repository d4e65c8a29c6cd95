// SPDX-License-Identifier: GPL-3.0-or-later
// Transcripts: the commands the helper runs for a request, sent as bytes and replayed through
// the drive layer elsewhere, give exactly the read the drives give; bad bytes are refused with
// a reason.

#include "drive/disk_size.h"
#include "drive/smart_reader.h"
#include "drive_commands.h"
#include "platform/recorded/replayed_drives.h"
#include "platform/transcript/transcript_reader.h"
#include "platform/transcript/transcript_replay.h"
#include "support/drive_reads.h"
#include "support/fake_drive_io.h"
#include "support/recorded_drive_folders.h"
#include "support/sector_builder.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace tovalin {
namespace {

namespace fs = std::filesystem;
using testing::ExpectSameRead;
using testing::Read;
using testing::ReadFrom;

DiskOpener& NoDisks()
{
    static struct : DiskOpener {
        std::unique_ptr<DiskSizeIo> openDisk(int) override { return nullptr; }
    } none;
    return none;
}

std::vector<fs::path> recordedDrives()
{
    return testing::RecordedDriveFolders(TOVALIN_FIXTURES);
}

// Runs the helper's commands for a read of drive `driveNumber`, sends the transcript through
// its bytes, and replays it.
Read RecordedAndReplayed(DriveIo& drives, int driveNumber = 0, int replayedNumber = 0)
{
    const Transcript transcript =
        RunRequest({HelperRequestKind::ReadDrive, driveNumber}, drives, NoDisks());
    std::string problem;
    const auto sent = DecodeTranscript(EncodeTranscript(transcript), problem);
    EXPECT_TRUE(sent.has_value()) << problem;
    TranscriptDriveIo replay(sent.value_or(Transcript()), drives.driveKind(driveNumber));
    return ReadFrom(replay, replayedNumber);
}

TEST(Transcript, EveryRecordedDriveReplaysIntoTheSameReadAndSize)
{
    for (const fs::path& folder : recordedDrives()) {
        SCOPED_TRACE(folder.filename().string());
        ReplayedDrives drives({folder});
        ExpectSameRead(RecordedAndReplayed(*drives.drives()), ReadFrom(*drives.drives(), 0));

        const Transcript transcript =
            RunRequest({HelperRequestKind::DiskSize, 0}, *drives.drives(), drives);
        TranscriptReplay replay(transcript);
        struct Replayed final : DiskOpener {
            TranscriptReplay& replay;
            explicit Replayed(TranscriptReplay& r) : replay(r) {}
            std::unique_ptr<DiskSizeIo> openDisk(int n) override { return replay.openDisk(n); }
        } replayed(replay);
        EXPECT_EQ(GetDiskCapacityString(replayed, 0), GetDiskCapacityString(drives, 0));
    }
}

TEST(Transcript, FailuresReplayWithTheirTexts)
{
    ReplayedDrives drives({fs::path(TOVALIN_FIXTURES) / "ata" / "WDC_WD20EARS-00MVWB0"});
    FakeDriveIo io(drives);
    const struct {
        DriveStep step;
        int errorCode;
    } failures[] = {{DriveStep::Open, 13},
                    {DriveStep::Identify, 5},
                    {DriveStep::ReadThresholds, 5},
                    {DriveStep::ReadAttributes, 22}};
    for (const auto& f : failures) {
        io.clearFailures();
        io.failStep(0, f.step, -1, {f.errorCode, 4, 0x51});
        const Read direct = ReadFrom(io, 0);
        ASSERT_FALSE(direct.errorText.empty());
        ExpectSameRead(RecordedAndReplayed(io), direct);
    }
}

// The helper switches S.M.A.R.T. on exactly where the read does: only for a drive whose
// IDENTIFY says it is supported and off.
TEST(Transcript, TheHelperSwitchesSmartOnWhereTheReadDoes)
{
    for (const std::uint16_t word85 : {0x0000, 0x0001}) {
        SCOPED_TRACE(word85);
        testing::SectorBuilder builder;
        builder.model("SWITCHED").serial("S").firmware("F").sectors(1000);
        builder.add({194, false, 100, 100, 0, 41});
        builder.word(82, 0x0001).word(83, 0x4000).word(85, word85).word(87, 0x4000);
        FakeDriveIo io;
        io.drive(0).devices[0] = RecordedSectors::fromBytes(
            builder.identify(), builder.attributes(), builder.thresholds());
        const Read replayed = RecordedAndReplayed(io);
        EXPECT_TRUE(replayed.ok) << replayed.errorText;
        ExpectSameRead(replayed, ReadFrom(io, 0));
    }
}

TEST(Transcript, AReadTheTranscriptDoesNotHoldFails)
{
    ReplayedDrives drives({fs::path(TOVALIN_FIXTURES) / "ata" / "SAMSUNG_HS122JC"});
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
    ASSERT_TRUE(DecodeTranscript(good, problem).has_value());
    EXPECT_EQ(*DecodeTranscript(good, problem), one);

    auto withByte = [&](std::size_t at, std::uint8_t value) {
        auto bytes = good;
        bytes.at(at) = value;
        return bytes;
    };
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
        problem.clear();
        EXPECT_FALSE(DecodeTranscript(b.bytes, problem).has_value()) << b.reason;
        EXPECT_NE(problem.find(b.reason), std::string::npos) << problem;
    }
}

} // namespace
} // namespace tovalin
