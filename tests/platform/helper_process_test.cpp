// SPDX-License-Identifier: GPL-3.0-or-later
// The window's side of the helper, against the helper's real request loop running as a child
// process over recorded drives: reads through it equal reads of the drives, and a helper that
// hangs, dies, cannot start or is refused never takes the window down.

#include "drive/ata_command.h"
#include "drive/disk_size.h"
#include "drive/power_mode.h"
#include "drive/smart_reader.h"
#include "platform/linux/helper_process.h"
#include "platform/linux/kernel_disk_size.h"
#include "platform/linux/sat_cdb.h"
#include "platform/recorded/replayed_drives.h"
#include "support/door_drives.h"
#include "support/drive_reads.h"
#include "support/fake_drive_io.h"
#include "support/recorded_drive_folders.h"
#include "support/temp_folder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tovalin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ExpectSameRead;
using testing::Read;
using testing::ReadFrom;

std::vector<fs::path> recordedDrives()
{
    return testing::RecordedDriveFolders(TOVALIN_FIXTURES);
}

std::vector<std::string> replayingHelper(const std::vector<fs::path>& folders,
                                         std::vector<std::string> options = {})
{
    std::vector<std::string> command{TOVALIN_HELPER_REPLAY};
    command.insert(command.end(), options.begin(), options.end());
    for (const fs::path& folder : folders) {
        command.push_back(folder.string());
    }
    return command;
}

// A stand-in for the launcher or the helper: a shell script.
fs::path Script(const testing::TempFolder& folder, const std::string& name, const std::string& body)
{
    const fs::path file = folder / name;
    std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
    ::chmod(file.c_str(), 0700);
    return file;
}

// `words` quoted for a shell script, each after a blank.
std::string ShellWords(const std::vector<std::string>& words)
{
    std::string line;
    for (const std::string& word : words) {
        line += " '" + word + "'";
    }
    return line;
}

struct Ends {
    std::vector<std::string> reasons;
    HelperProcess::EndReport report()
    {
        return [this](const std::string& reason) { reasons.push_back(reason); };
    }
};

TEST(HelperProcess, EveryRecordedDriveReadsThroughTheHelperAsDirectly)
{
    const auto folders = recordedDrives();
    ReplayedDrives direct(folders);
    Ends ends;
    HelperProcess helper(replayingHelper(folders), 10s, 10s, ends.report());
    testing::DrivesThroughDoor through(helper, *direct.drives());
    KernelDiskSizes sizes(through.door());
    for (int n = 0; n <= static_cast<int>(folders.size()); ++n) { // and one drive too many
        SCOPED_TRACE(n);
        ExpectSameRead(ReadFrom(through, n), ReadFrom(*direct.drives(), n));
        EXPECT_EQ(GetDiskCapacityString(sizes, n), GetDiskCapacityString(direct, n));
    }
    EXPECT_TRUE(ends.reasons.empty());
}

TEST(HelperProcess, AHangingDriveFailsInTimeAndTheOthersStillRead)
{
    const auto folders = recordedDrives();
    ReplayedDrives direct(folders);
    Ends ends;
    HelperProcess helper(replayingHelper(folders, {"--limit-ms", "1000", "--hang", "1"}), 10s, 10s,
                         ends.report());
    testing::DrivesThroughDoor through(helper, *direct.drives());
    const Read hung = ReadFrom(through, 1);
    EXPECT_FALSE(hung.ok);
    EXPECT_EQ(hung.errorText,
              "Unable to open physical drive: The drive did not answer within 1 second");
    EXPECT_TRUE(ReadFrom(through, 0).ok);
    EXPECT_TRUE(ReadFrom(through, 2).ok);
    EXPECT_TRUE(ends.reasons.empty());
}

// The power-mode question: the helper asks the drive that question and nothing else, and its
// answer comes to the same as asking the drive directly, whatever the drive says.
TEST(HelperProcess, APowerModeQuestionAsksThatAloneAndAnswersAsDirectly)
{
    const auto folders = recordedDrives();
    ASSERT_GE(folders.size(), 4u);
    ReplayedDrives replayed(folders);
    FakeDriveIo direct(replayed);
    direct.drive(0).powerModeCount = 0x00;
    direct.drive(1).powerModeCount = 0x80;
    direct.failStep(3, DriveStep::CheckPowerMode, -1, {EIO, 1, 0x51});
    Ends ends;
    HelperProcess helper(replayingHelper(folders, {"--power", "0=standby", "--power", "1=idle",
                                                   "--power", "2=active", "--power", "3=error"}),
                         10s, 10s, ends.report());
    testing::NotingLink noted(helper);
    testing::DrivesThroughDoor through(noted, direct);
    const PowerMode expected[] = {PowerMode::Standby, PowerMode::Idle, PowerMode::Active,
                                  PowerMode::Unknown};
    for (int n = 0; n < 4; ++n) {
        SCOPED_TRACE(n);
        noted.asked.clear();
        const PowerModeAnswer a = CheckPowerMode(through, n);
        const PowerModeAnswer b = CheckPowerMode(direct, n);
        EXPECT_EQ(a.mode, expected[n]);
        EXPECT_EQ(a.mode, b.mode);
        EXPECT_EQ(a.count, b.count);
        EXPECT_EQ(a.errorText, b.errorText);

        ASSERT_EQ(noted.asked.size(), 3u);
        EXPECT_EQ(noted.asked[0].kind, DoorRequestKind::Open);
        EXPECT_EQ(noted.asked[2].kind, DoorRequestKind::Close);
        const auto sent = ParseAtaPassThrough16(noted.asked[1].cdb);
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->registers.command, kAtaCheckPowerMode);
    }
    // A sleeping drive is still read in full when a read is what is asked.
    EXPECT_TRUE(ReadFrom(through, 0).ok);
    EXPECT_TRUE(ends.reasons.empty());
}

TEST(HelperProcess, AHelperThatEndsIsReportedOnceAndStartedAgainOnce)
{
    testing::TempFolder folder;
    const auto folders = recordedDrives();
    ReplayedDrives direct(folders);
    // A helper that answers the requests of one read and ends.
    std::size_t requests = 0;
    {
        HelperProcess sound(replayingHelper(folders), 10s, 10s, {});
        testing::NotingLink noted(sound);
        testing::DrivesThroughDoor through(noted, *direct.drives());
        ASSERT_TRUE(ReadFrom(through, 0).ok);
        requests = noted.asked.size();
    }
    Ends ends;
    // dd passes each request on as it comes (head would hold them back until it has them all).
    HelperProcess helper({Script(folder, "once",
                                 "dd bs=" + std::to_string(DoorRequest::kSize) + " count=" +
                                     std::to_string(requests) + " iflag=fullblock status=none |" +
                                     ShellWords(replayingHelper(folders)))
                              .string()},
                         10s, 10s, ends.report());
    testing::DrivesThroughDoor through(helper, *direct.drives());
    EXPECT_TRUE(ReadFrom(through, 0).ok);
    EXPECT_FALSE(ReadFrom(through, 0).ok);
    ASSERT_EQ(ends.reasons.size(), 1u);
    EXPECT_EQ(ends.reasons[0],
              "Tovalin cannot read the drives' health without administrator rights: the "
              "helper ended");
    EXPECT_TRUE(ReadFrom(through, 0).ok); // started again
    EXPECT_FALSE(ReadFrom(through, 0).ok);
    const Read after = ReadFrom(through, 0); // not a third time
    EXPECT_FALSE(after.ok);
    EXPECT_NE(after.errorText.find("without administrator rights"), std::string::npos);
    EXPECT_EQ(ends.reasons.size(), 1u);
}

// A drive number the helper would refuse (and end on) is never sent: the read fails as a drive
// that is not there fails, and the helper, still running, reads the others.
TEST(HelperProcess, ADriveNumberOutOfRangeFailsAsAMissingDriveAndCostsNoStart)
{
    const auto folders = recordedDrives();
    ReplayedDrives direct(folders);
    Ends ends;
    HelperProcess helper(replayingHelper(folders), 10s, 10s, ends.report());
    testing::DrivesThroughDoor through(helper, *direct.drives());
    KernelDiskSizes sizes(through.door());
    for (int round = 0; round < HelperProcess::kMostStarts + 1; ++round) {
        for (const int n : {-1, DoorRequest::kMaxDriveNumber + 1, 5000, 65536 + 1}) {
            SCOPED_TRACE(n);
            ExpectSameRead(ReadFrom(through, n), ReadFrom(*direct.drives(), n));
            EXPECT_EQ(CheckPowerMode(through, n).errorText,
                      CheckPowerMode(*direct.drives(), n).errorText);
            EXPECT_EQ(GetDiskCapacityString(sizes, n), GetDiskCapacityString(direct, n));
            std::string problem;
            DoorRequest open;
            open.driveNumber = n;
            EXPECT_FALSE(helper.ask(open, problem));
            EXPECT_EQ(problem, "the drive number is out of range");
        }
        EXPECT_TRUE(ReadFrom(through, 0).ok);
    }
    EXPECT_TRUE(ends.reasons.empty());
}

// A helper that sends one answer twice: the extra answer would otherwise be taken for the next
// request's, and so on for good. The answers name their requests, so the link lets that helper
// go, opens the device again in a new one and asks it; nothing is reported, and every read still
// equals the drive's own.
TEST(HelperProcess, AHelperOutOfStepIsStartedAgainAndEveryReadStillMatches)
{
    const auto folders = recordedDrives();
    ASSERT_GE(folders.size(), 3u);
    ReplayedDrives direct(folders);
    // Out of step the first time it is started, not the second.
    testing::TempFolder folder;
    const fs::path started = folder / "started";
    const std::string outOfStep = ShellWords(replayingHelper(folders, {"--answer-twice", "2"}));
    const std::string sound = ShellWords(replayingHelper(folders));
    Ends ends;
    HelperProcess helper({Script(folder, "first-faulty",
                                 "if [ -e '" + started.string() + "' ]; then exec" + sound +
                                     "; fi; touch '" + started.string() + "'; exec" + outOfStep)
                              .string()},
                         10s, 10s, ends.report());
    testing::DrivesThroughDoor through(helper, *direct.drives());
    for (const int n : {0, 1, 2, 0, 1, 2}) {
        SCOPED_TRACE(n);
        const Read read = ReadFrom(through, n);
        EXPECT_TRUE(read.ok) << read.errorText;
        ExpectSameRead(read, ReadFrom(*direct.drives(), n));
    }
    EXPECT_TRUE(ends.reasons.empty());

    // One that is out of step every time it is started is let go for good, and said so once.
    Ends faulty;
    HelperProcess always(replayingHelper(folders, {"--answer-twice", "1"}), 10s, 10s,
                         faulty.report());
    testing::DrivesThroughDoor throughFaulty(always, *direct.drives());
    EXPECT_FALSE(ReadFrom(throughFaulty, 0).ok);
    EXPECT_FALSE(ReadFrom(throughFaulty, 1).ok);
    ASSERT_EQ(faulty.reasons.size(), 1u);
    EXPECT_EQ(faulty.reasons[0],
              "Tovalin cannot read the drives' health without administrator rights: the "
              "helper's answer was not for the request sent");
}

TEST(HelperProcess, ALauncherThatCannotStartOrIsRefusedFailsEveryReadWithItsReason)
{
    testing::TempFolder folder;
    ReplayedDrives direct(recordedDrives());
    const struct {
        std::vector<std::string> command;
        std::string reason;
    } cases[] = {
        {{(folder / "missing").string()}, (folder / "missing").string() + " is not there"},
        // A launcher that is not installed, and a helper that was never built: said before
        // pkexec would take the missing program for a refusal.
        {{(folder / "pkexec").string(), Script(folder, "helper", "exit 0").string()},
         (folder / "pkexec").string() + " is not there: install the pkexec package"},
        {{Script(folder, "launcher", "exit 127").string(), (folder / "tovalin-helper").string()},
         "the helper program " + (folder / "tovalin-helper").string() +
             " is not there: build it (cmake --build build --target tovalin-helper) or install "
             "the package"},
        {{Script(folder, "dismissed", "exit 126").string()}, "the authentication was cancelled"},
        {{Script(folder, "refused", "exit 127").string()},
         "the user is not allowed to read them, or no authentication agent ran to ask for the "
         "password"},
        {{Script(folder, "dies", "head -c 8 >/dev/null; exit 3").string()}, "the helper ended"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command[0]);
        Ends ends;
        HelperProcess helper(c.command, 10s, 10s, ends.report());
        testing::DrivesThroughDoor through(helper, *direct.drives());
        for (int attempt = 0; attempt < 3; ++attempt) {
            const Read read = ReadFrom(through, 0);
            EXPECT_FALSE(read.ok);
            EXPECT_NE(read.errorText.find(c.reason), std::string::npos) << read.errorText;
        }
        ASSERT_EQ(ends.reasons.size(), 1u);
        EXPECT_EQ(ends.reasons[0],
                  "Tovalin cannot read the drives' health without administrator rights: " +
                      c.reason);
    }
}

} // namespace
} // namespace tovalin
