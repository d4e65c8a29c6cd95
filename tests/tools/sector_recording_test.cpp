// SPDX-License-Identifier: GPL-3.0-or-later
// Saving a recording as `tovalin-smart record` does: the three sectors all or none, and never
// through a symbolic link planted in the folder.

#include "drive/smart_reader.h"
#include "platform/recorded/recorded_sectors.h"
#include "platform/recorded/transcript_recordings.h"
#include "platform/transcript/transcript_recorder.h"
#include "support/fake_drive_io.h"
#include "support/ordinary_user.h"
#include "support/temp_folder.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tovalin {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::RunAsOrdinaryUser;
using testing::TempFolder;
using testing::WriteFileBytes;

const char* const kFiles[] = {RecordedSectors::kIdentifyFile, RecordedSectors::kAttributesFile,
                              RecordedSectors::kThresholdsFile};

// A recording whose three sectors are filled with `mark`, `mark` + 1 and `mark` + 2.
RecordedSectors recording(std::uint8_t mark)
{
    Sector sectors[3];
    for (int i = 0; i < 3; ++i) {
        sectors[i].fill(static_cast<std::uint8_t>(mark + i));
    }
    return RecordedSectors::fromBytes(sectors[0], sectors[1], sectors[2]);
}

// The marks of the three files in order, "-" for one that is not a whole sector of one mark;
// a recording mixed from two saves shows as such.
std::string marksIn(const fs::path& folder)
{
    std::string marks;
    for (const char* name : kFiles) {
        std::error_code error;
        const std::string bytes =
            fs::is_regular_file(folder / name, error) ? ReadFileBytes(folder / name) : "";
        const bool whole =
            bytes.size() == kSectorSize && bytes.find_first_not_of(bytes[0]) == std::string::npos;
        marks += (marks.empty() ? "" : " ") +
                 (whole ? std::to_string(static_cast<unsigned char>(bytes[0])) : "-");
    }
    return marks;
}

std::size_t entriesIn(const fs::path& folder)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {}));
}

// What `tovalin-smart record` keeps of a read: the sectors the read's transcript holds for the
// device it read, saved, replay as the live read; an unread sector is not saved.
TEST(SectorRecording, TheTranscriptsSectorsReplayAsTheLiveRead)
{
    const fs::path fixture = fs::path(TOVALIN_FIXTURES) / "ata" / "SAMSUNG_HS122JC";
    FakeDriveIo live(fixture);
    Transcript transcript;
    TranscriptRecorder recorder(live, transcript);
    TSmartResult liveRead;
    std::string error;
    ASSERT_TRUE(ReadSmartResult(recorder, 0, liveRead, error)) << error;

    TempFolder folder;
    ASSERT_EQ(
        SaveRecordedSectors(RecordedSectorsOf(transcript, liveRead.DeviceNumber), folder.path()),
        "");
    for (const char* name : kFiles) {
        EXPECT_EQ(ReadFileBytes(folder / name), ReadFileBytes(fixture / name)) << name;
    }
    EXPECT_FALSE(RecordedSectorsOf(transcript, 1).identify.bytes);

    live.failStep(0, DriveStep::ReadThresholds, -1, {EIO, 1, 0x51});
    Transcript failed;
    TranscriptRecorder failing(live, failed);
    EXPECT_FALSE(ReadSmartResult(failing, 0, liveRead, error));
    EXPECT_EQ(SaveRecordedSectors(RecordedSectorsOf(failed, 0), folder.path()),
              "thresholds.bin was not read from the drive");
}

TEST(SectorRecording, SavesAllThreeAndReplacesAPlantedLinkInsteadOfItsTarget)
{
    TempFolder folder;
    TempFolder elsewhere;
    ASSERT_EQ(SaveRecordedSectors(recording(0x10), folder.path()), "");
    EXPECT_EQ(marksIn(folder.path()), "16 17 18");

    WriteFileBytes(elsewhere / "precious", "a file the link points at");
    fs::remove(folder / RecordedSectors::kIdentifyFile);
    fs::create_symlink(elsewhere / "precious", folder / RecordedSectors::kIdentifyFile);
    ASSERT_EQ(SaveRecordedSectors(recording(0x20), folder.path()), "");
    EXPECT_EQ(ReadFileBytes(elsewhere / "precious"), "a file the link points at");
    EXPECT_FALSE(fs::is_symlink(folder / RecordedSectors::kIdentifyFile));
    EXPECT_EQ(marksIn(folder.path()), "32 33 34");
    EXPECT_EQ(entriesIn(folder.path()), 3u) << "no file is left over";
}

// A target folder that is a symbolic link (someone who can write beside it put it there) is
// refused: nothing goes where it points, whether or not the kernel's protected_symlinks is on.
TEST(SectorRecording, ATargetFolderThatIsALinkIsRefused)
{
    TempFolder folder;
    TempFolder elsewhere;
    const fs::path link = folder / "recording";
    fs::create_directory_symlink(elsewhere.path(), link);
    EXPECT_EQ(SaveRecordedSectors(recording(0x10), link),
              "cannot write into " + link.string() + ": it is a symbolic link");
    EXPECT_EQ(entriesIn(elsewhere.path()), 0u);
    EXPECT_TRUE(fs::is_symlink(link));
    // A link above the folder is the machine's own layout, and followed.
    ASSERT_EQ(SaveRecordedSectors(recording(0x10), link / "inside"), "");
    EXPECT_EQ(marksIn(elsewhere / "inside"), "16 17 18");
}

// Temporaries that saves cut off by a crash left beside the files (NAME.XXXXXX) go at the next
// save; whatever else is there stays: a temporary still being written (young), someone else's
// names, and what is no regular file.
TEST(SectorRecording, TemporariesLeftByACrashGoAtTheNextSave)
{
    TempFolder folder;
    const std::string name = RecordedSectors::kIdentifyFile;
    const auto make = [&](const std::string& file, bool stale) {
        std::ofstream(folder / file) << "left over";
        if (stale) {
            const timespec old[2] = {{std::time(nullptr) - 3600, 0},
                                     {std::time(nullptr) - 3600, 0}};
            ::utimensat(AT_FDCWD, (folder / file).c_str(), old, AT_SYMLINK_NOFOLLOW);
        }
    };
    make(name + ".a1B2c3", true);
    make(std::string(RecordedSectors::kThresholdsFile) + ".ZZZZZZ", true);
    make(name + ".young1", false);
    make(name + ".toolong7", true);
    make(name + ".ab-cd1", true);
    make("other.bin.a1B2c3", true);
    fs::create_directory(folder / (name + ".folder"));
    fs::create_symlink(folder / "other.bin.a1B2c3", folder / (name + ".linked"));
    const timespec old[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
    ::utimensat(AT_FDCWD, (folder / (name + ".linked")).c_str(), old, AT_SYMLINK_NOFOLLOW);

    ASSERT_EQ(SaveRecordedSectors(recording(0x10), folder.path()), "");
    EXPECT_EQ(marksIn(folder.path()), "16 17 18");
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
        left.insert(entry.path().filename().string());
    }
    EXPECT_EQ(left, (std::set<std::string>{name, RecordedSectors::kAttributesFile,
                                           RecordedSectors::kThresholdsFile, name + ".young1",
                                           name + ".toolong7", name + ".ab-cd1", "other.bin.a1B2c3",
                                           name + ".folder", name + ".linked"}));
}

// A disk that fills: no file may grow beyond 300 bytes, so the first sector cannot be written.
TEST(SectorRecording, WriteThatFailsLeavesTheOldRecordingWhole)
{
    TempFolder folder;
    ASSERT_EQ(SaveRecordedSectors(recording(0x10), folder.path()), "");
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{300, 300};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const std::string problem = SaveRecordedSectors(recording(0x20), folder.path());
        ::_exit(::write(channel[1], problem.data(), problem.size()) >= 0 ? 0 : 1);
    }
    ::close(channel[1]);
    char buffer[512] = {};
    const ssize_t length = ::read(channel[0], buffer, sizeof buffer - 1);
    ::close(channel[0]);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const std::string problem(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
    EXPECT_NE(problem.find("File too large"), std::string::npos) << problem;
    EXPECT_EQ(marksIn(folder.path()), "16 17 18");
    EXPECT_EQ(entriesIn(folder.path()), 3u);
}

// What an ordinary user meets: a read-only folder refuses the recording with the system's
// reason; a read-only file is replaced with the rest; a folder in a file's place is refused
// before anything moves.
TEST(SectorRecording, ReadOnlyFolderOrFileAndAFolderInAFilesPlace)
{
    struct Case {
        const char* name;
        void (*prepare)(const fs::path& folder);
        const char* problem; // empty: the new recording is saved
        const char* after;
    };
    const Case cases[] = {
        {"read-only folder", [](const fs::path& f) { ::chmod(f.c_str(), 0500); },
         "Permission denied", "16 17 18"},
        {"read-only file",
         [](const fs::path& f) { ::chmod((f / RecordedSectors::kAttributesFile).c_str(), 0444); },
         "", "32 33 34"},
        {"folder in place of a file",
         [](const fs::path& f) {
             fs::remove(f / RecordedSectors::kAttributesFile);
             fs::create_directory(f / RecordedSectors::kAttributesFile);
             WriteFileBytes(f / RecordedSectors::kAttributesFile / "x", "");
         },
         "Is a directory", "16 - 18"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        ASSERT_EQ(SaveRecordedSectors(recording(0x10), folder.path()), "");
        const fs::path recordingFolder = folder.path();
        const std::string failure = RunAsOrdinaryUser(folder.path(), [&]() -> std::string {
            c.prepare(recordingFolder);
            const std::string problem = SaveRecordedSectors(recording(0x20), recordingFolder);
            if (std::string(c.problem).empty() != problem.empty() ||
                problem.find(c.problem) == std::string::npos) {
                return "the save said \"" + problem + "\"";
            }
            ::chmod(recordingFolder.c_str(), 0700);
            const std::string after = marksIn(recordingFolder);
            return after == c.after ? "" : "the folder holds " + after;
        });
        EXPECT_EQ(failure, "");
        EXPECT_EQ(entriesIn(folder.path()), 3u);
    }
}

} // namespace
} // namespace tovalin
