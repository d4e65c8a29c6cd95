// SPDX-License-Identifier: GPL-3.0-or-later
// Recording an NVMe drive and replaying it: what `tovalin-smart record` saves, what
// `decode` and `tovalin --replay` make of it, next to an ATA drive.

#include "drive/disk_size.h"
#include "drive/smart_reader.h"
#include "platform/recorded/replayed_drives.h"
#include "platform/recorded/transcript_recordings.h"
#include "platform/transcript/transcript_recorder.h"
#include "support/fake_drive_io.h"
#include "support/ordinary_user.h"
#include "support/temp_folder.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tovalin {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::TempFolder;
using testing::WriteFileBytes;

// Records a drive's NVMe pages, saves them to a folder and reads them back as a drive. A fixture
// folder stands for the live drive; Recorded() reads it through a TranscriptRecorder and turns the
// transcript into the pages that SaveRecordedNvme writes. The replay tests hand such folders to
// ReplayedDrives, which numbers drives in the order given and lists what it could not use in
// problems(). Damaged, missing and unreadable files are each expected to be named there.
const fs::path kNvmeFixture = fs::path(TOVALIN_FIXTURES) / "nvme" / "QEMU_NVMe_Ctrl--TVN-0002-WARN";
const fs::path kAtaFixture = fs::path(TOVALIN_FIXTURES) / "ata" / "WDC_WD5000AAKS--00TMA0-12.01C01";

// The outcome is checked here, with the error text shown on a mismatch, so callers can go straight
// to the fields. Pass expectOk as false where the read is meant to fail.
TSmartResult readOf(DriveIo& io, int driveNumber, bool expectOk = true)
{
    TSmartResult r;
    std::string error;
    EXPECT_EQ(ReadSmartResult(io, driveNumber, r, error), expectOk) << error;
    return r;
}

// Compares only what a reader of the result sees: identity, temperature and the attribute lists
// with their count.
void expectSameRead(const TSmartResult& a, const TSmartResult& b)
{
    EXPECT_EQ(a.ModelNumber, b.ModelNumber);
    EXPECT_EQ(a.SerialNumber, b.SerialNumber);
    EXPECT_EQ(a.Temperature, b.Temperature);
    EXPECT_EQ(a.AttributeCount, b.AttributeCount);
    EXPECT_EQ(a.AttrName, b.AttrName);
    EXPECT_EQ(a.AttrRaw, b.AttrRaw);
    EXPECT_EQ(a.AttrState, b.AttrState);
}

// The pages a read of `live` got, as `tovalin-smart record` keeps them.
RecordedNvme Recorded(DriveIo& live, bool expectOk = true, TSmartResult* read = nullptr)
{
    Transcript transcript;
    // The recorder stands between the reader and the drive, so the transcript fills as a side
    // effect of an ordinary read, and a failed read leaves it without the page that failed.
    TranscriptRecorder recorder(live, transcript);
    const TSmartResult result = readOf(recorder, 0, expectOk);
    if (read != nullptr) {
        *read = result;
    }
    return RecordedNvmeOf(transcript);
}

TEST(NvmeRecording, RecordedPagesReplayAsTheLiveRead)
{
    FakeDriveIo live(kNvmeFixture);
    TSmartResult liveRead;
    const RecordedNvme recording = Recorded(live, true, &liveRead);

    TempFolder folder;
    // An empty string means success; anything else is the reason nothing was saved.
    ASSERT_EQ(SaveRecordedNvme(recording, folder.path()), "");
    EXPECT_EQ(ReadFileBytes(folder / RecordedNvme::kIdentifyFile),
              ReadFileBytes(kNvmeFixture / RecordedNvme::kIdentifyFile));
    EXPECT_EQ(ReadFileBytes(folder / RecordedNvme::kSmartLogFile),
              ReadFileBytes(kNvmeFixture / RecordedNvme::kSmartLogFile));
    // Just the two pages may be there, so a temporary file left behind by saving would fail this.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), {}), 2);

    FakeDriveIo replayed(folder.path());
    EXPECT_EQ(replayed.driveKind(0), DriveKind::Nvme);
    expectSameRead(readOf(replayed, 0), liveRead);
}

TEST(NvmeRecording, AReadThatFailedSavesNothingAndLeavesTheOldRecording)
{
    FakeDriveIo live(kNvmeFixture);
    // Only the SMART log fails, so the identify page is read and the recording is half complete.
    live.failStep(0, DriveStep::NvmeReadSmartLog, -1, {EIO, 0, 0});
    const RecordedNvme recording = Recorded(live, false);

    TempFolder folder;
    WriteFileBytes(folder / RecordedNvme::kIdentifyFile, "old");
    EXPECT_EQ(SaveRecordedNvme(recording, folder.path()),
              "nvme-smart-log.bin was not read from the drive");
    // The good identify page must not replace the old one either: the recording is checked as a
    // whole before a file is touched, or the folder would mix two recordings.
    EXPECT_EQ(ReadFileBytes(folder / RecordedNvme::kIdentifyFile), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), {}), 1);
}

TEST(NvmeRecording, APlantedLinkIsReplacedNotFollowed)
{
    FakeDriveIo live(kNvmeFixture);
    const RecordedNvme recording = Recorded(live);
    TempFolder folder;
    TempFolder elsewhere;
    WriteFileBytes(elsewhere / "precious", "keep me");
    // The link sits under the very name the save writes to. Writing through it would overwrite the
    // file in the other folder; replacing it leaves that file alone and puts a regular file here.
    fs::create_symlink(elsewhere / "precious", folder / RecordedNvme::kSmartLogFile);
    ASSERT_EQ(SaveRecordedNvme(recording, folder.path()), "");
    EXPECT_EQ(ReadFileBytes(elsewhere / "precious"), "keep me");
    EXPECT_FALSE(fs::is_symlink(folder / RecordedNvme::kSmartLogFile));
    EXPECT_EQ(ReadFileBytes(folder / RecordedNvme::kSmartLogFile).size(), kNvmeSmartLogSize);
}

TEST(NvmeReplay, AnNvmeDriveBesideAnAtaDrive)
{
    TempFolder copy;
    // Works on a copy because the identify page is changed further down, and the fixture must stay
    // as it is.
    fs::copy(kNvmeFixture, copy / "nvme");
    ReplayedDrives drives({kAtaFixture, copy / "nvme"});
    EXPECT_TRUE(drives.problems().empty());
    EXPECT_EQ(drives.GetDriveModel(0), "WDC WD5000AAKS-00TMA0");
    EXPECT_EQ(drives.GetDriveModel(1), "QEMU NVMe Ctrl");
    EXPECT_EQ(drives.drives()->driveKind(1), DriveKind::Nvme);
    EXPECT_NE(drives.openDisk(0), nullptr);
    EXPECT_EQ(drives.openDisk(1), nullptr) << "QEMU tells no total capacity";

    const TSmartResult nvme = readOf(*drives.drives(), 1);
    EXPECT_EQ(nvme.SerialNumber, "TVN-0002-WARN");
    EXPECT_EQ(nvme.FailingCount, 1);
    EXPECT_EQ(readOf(*drives.drives(), 0).ModelNumber, "WDC WD5000AAKS-00TMA0");

    // The total NVM capacity, when the controller tells it, is the recorded size.
    std::string identify = ReadFileBytes(copy / "nvme" / RecordedNvme::kIdentifyFile);
    // The capacity is a little-endian number of bytes and is zero in this recording. Setting its
    // byte 4 to 1 gives 256 to the power of 4, which is 4294967296.
    identify[NvmeIdentifyLayout::kTotalCapacityOffset + 4] = 1; // 2^32 bytes
    fs::remove(copy / "nvme" / RecordedNvme::kIdentifyFile);
    WriteFileBytes(copy / "nvme" / RecordedNvme::kIdentifyFile, identify);
    // The changed folder is now the only one given, so its drive is number 0 instead of 1.
    ReplayedDrives sized({copy / "nvme"});
    auto disk = sized.openDisk(0);
    ASSERT_NE(disk, nullptr);
    EXPECT_EQ(disk->extendedGeometrySize(), std::int64_t{1} << 32);
}

TEST(NvmeReplay, DamagedFilesAreProblemsNamingTheFile)
{
    TempFolder folder;
    // 100 bytes instead of 512 make the log too short. The identify page is made a FIFO, where a
    // plain open for reading would wait for a writer and hang the test, so its type has to be
    // checked first.
    WriteFileBytes(folder / RecordedNvme::kSmartLogFile, std::string(100, '\0'));
    ::mkfifo((folder / RecordedNvme::kIdentifyFile).c_str(), 0600);
    ReplayedDrives drives({folder.path()});
    EXPECT_EQ(drives.problems(),
              (std::vector<std::string>{
                  folder.path().string() + ": nvme-identify.bin is not a regular file",
                  folder.path().string() +
                      ": nvme-smart-log.bin holds 100 bytes, not the 512 bytes of the SMART / "
                      "Health log"}));
    EXPECT_EQ(drives.GetDriveModel(0), "");
    TSmartResult r;
    std::string error;
    EXPECT_FALSE(ReadSmartResult(*drives.drives(), 0, r, error));
    // Reading the drive gives the same reason as the problem list, under the step that failed.
    // Identify comes first, so the short log is not mentioned.
    EXPECT_EQ(error, "NVMe Identify Controller Failed: nvme-identify.bin is not a regular file");

    fs::remove(folder / RecordedNvme::kIdentifyFile);
    ReplayedDrives half({folder.path()});
    // With the FIFO gone the same name is reported as missing, still ahead of the short log.
    EXPECT_EQ(half.problems().front(), folder.path().string() + ": nvme-identify.bin is missing");
}

// A folder that cannot be looked into says nothing of its kind: it is read as an ATA drive's
// recording, and the problem names the first file of that which cannot be read.
TEST(NvmeReplay, AFolderThatCannotBeReadNamesTheFileThatFailed)
{
    TempFolder outer;
    const fs::path folder = outer / "drive";
    fs::create_directory(folder);
    // Root can read a folder whatever its mode, so the body runs as an ordinary user. It returns
    // its finding as text, empty when all is well, and the check is made outside.
    const std::string result = testing::RunAsOrdinaryUser(outer.path(), [&]() -> std::string {
        if (::chmod(folder.c_str(), 0) != 0) {
            return "cannot take the rights away";
        }
        ReplayedDrives drives({folder});
        const std::string expected = folder.string() + ": identify.bin cannot be read: ";
        // Only the start of the message is compared, since what follows the colon is left open;
        // rfind with position 0 tests for a prefix.
        if (drives.problems().empty() || drives.problems()[0].rfind(expected, 0) != 0) {
            return "problems: " + (drives.problems().empty() ? "none" : drives.problems()[0]);
        }
        return {};
    });
    EXPECT_EQ(result, "");
}

} // namespace
} // namespace tovalin
