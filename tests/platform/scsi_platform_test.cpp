// SPDX-License-Identifier: GPL-3.0-or-later
// SAS/SCSI disks on Linux and through the helper: which sd disks are read with SCSI commands,
// the door refusing any other command before it reaches the kernel, the helper's transcript
// replayed into the same read as the disk gives, and a recording saved and replayed.

#include "drive/scsi_cdb.h"
#include "drive/smart_reader.h"
#include "platform/linux/linux_drive_io.h"
#include "platform/linux/scsi_disk.h"
#include "platform/linux/sg_scsi_handle.h"
#include "platform/recorded/transcript_recordings.h"
#include "platform/transcript/transcript_reader.h"
#include "platform/transcript/transcript_recorder.h"
#include "platform/transcript/transcript_replay.h"
#include "support/drive_reads.h"
#include "support/fake_drive_io.h"
#include "support/scsi_disk_builder.h"
#include "support/temp_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>

namespace tovalin {
namespace {

namespace fs = std::filesystem;
using testing::ExpectSameRead;
using testing::LogPageBuilder;
using testing::ReadFrom;
using testing::ScsiDiskBuilder;
using testing::TempFolder;

// A disk that has some pages, refuses the rest and has found two grown defects.
ScsiDiskBuilder sasDisk()
{
    ScsiDiskBuilder disk;
    disk.identity("HGST", "HUH721010AL4200", "A21D")
        .serial("7PG3ABCD")
        .blocks(2441609216, 4096)
        .page(LogPageBuilder(0x2F).parameter(0x0000, {0, 0, 36}).bytes())
        .page(LogPageBuilder(0x0D).parameter(0x0000, {0, 36}).parameter(0x0001, {0, 85}).bytes())
        .page(LogPageBuilder(0x03).counter(0x0003, 12).counter(0x0006, 1).bytes())
        .grownDefects(2);
    return disk;
}

TEST(ScsiDisks, ToldFromSysfsAlone)
{
    struct Case {
        const char* name;
        const char* vendor;     // nullptr: no vendor file
        const char* devicePath; // under the made-up /sys/devices
        bool scsi;
    };
    const Case cases[] = {
        {"sda", "ATA     ", "pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0", false},
        {"sdb", "QEMU    ", "pci0000:00/0000:00:04.0/virtio1/host2/target2:0:0/2:0:0:0", true},
        {"sdc", "Linux   ", "pseudo_0/adapter0/host3/target3:0:0/3:0:0:0", true},
        {"sdd", "WD      ", "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host4/target4:0:0/4:0:0:0",
         false},
        {"sde", "ATA     ",
         "pci0000:00/0000:03:00.0/host5/port-5:0/end_device-5:0/target5:0:0/5:0:0:0", false},
        {"sdf", nullptr, "pci0000:00/0000:03:00.0/host6/target6:0:0/6:0:0:0", false},
        {"sdg", "SEAGATE ",
         "pci0000:00/0000:03:00.0/host7/port-7:0/end_device-7:0/target7:0:0/7:0:0:0", true},
    };
    TempFolder root;
    const fs::path block = root / "block";
    for (const Case& c : cases) {
        const fs::path device = root / "devices" / c.devicePath;
        fs::create_directories(device);
        fs::create_directories(block / c.name);
        fs::create_directory_symlink(device, block / c.name / "device");
        if (c.vendor != nullptr) {
            testing::WriteFileBytes(device / "vendor", std::string(c.vendor) + "\n");
        }
    }
    fs::create_directories(block / "nvme0n1");
    LinuxDriveIo io(block, root / "dev");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(IsScsiDisk(c.name, block), c.scsi) << c.name;
        // nvme0n1 is drive 0, sda drive 1, ...
        EXPECT_EQ(io.driveKind(static_cast<int>(i) + 1), c.scsi ? DriveKind::Scsi : DriveKind::Ata)
            << c.name;
    }
    EXPECT_FALSE(IsScsiDisk("nvme0n1", block));
    // A SAS/SCSI disk takes no ATA command, and an ATA disk is not opened for SCSI commands.
    IoStatus status;
    EXPECT_EQ(io.open(2, status), nullptr);
    EXPECT_EQ(status.systemText, "Operation not supported");
    EXPECT_EQ(io.openScsi(1, status), nullptr);
    EXPECT_EQ(status.systemText, "Operation not supported");
}

// A device that takes no command: it counts what reached it and fails each.
class DeadDevice final : public DoorHandle {
public:
    explicit DeadDevice(int& sent) : m_sent(sent) {}
    std::string name() const override { return "sdq"; }
    SgIoAnswer sgIo(std::span<const std::uint8_t>, std::span<std::uint8_t>,
                    std::span<std::uint8_t>) override
    {
        ++m_sent;
        return {IoStatus::failure("Inappropriate ioctl for device")};
    }
    IoStatus nvmeAdmin(NvmeAdminKind, std::uint32_t, std::span<std::uint8_t>) override
    {
        return IoStatus::failure("not an NVMe controller");
    }

private:
    int& m_sent;
};

TEST(ScsiDoor, RefusesEveryCommandItDoesNotKnowBeforeTheDeviceSeesIt)
{
    int sent = 0;
    SgScsiHandle handle(std::make_unique<DeadDevice>(sent));
    std::vector<std::uint8_t> data(kLogSenseAllocation);
    const ScsiCdb write10{0x2A, 0, 0, 0, 0, 0, 0, 0, 1, 0};
    ScsiCdb savingLogSense = LogSenseCdb(ScsiLogPageCode::ReadErrors);
    savingLogSense[1] |= 0x01; // SP: save the parameters
    for (const ScsiCdb& refused : {write10, savingLogSense, ScsiCdb{}}) {
        EXPECT_EQ(handle.execute(refused, data).status.systemText, "Invalid argument");
    }
    EXPECT_EQ(sent, 0);
    const ScsiReply reply = handle.execute(LogSenseCdb(ScsiLogPageCode::ReadErrors), data);
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(reply.status.systemText, "Inappropriate ioctl for device");
}

// A read's transcript, kept as bytes and taken back.
Transcript RecordedThroughBytes(DriveIo& drives, int driveNumber)
{
    Transcript transcript;
    TranscriptRecorder recorder(drives, transcript);
    ReadFrom(recorder, driveNumber);
    std::string problem;
    const auto sent = DecodeTranscript(EncodeTranscript(transcript), problem);
    EXPECT_TRUE(sent.has_value()) << problem;
    return sent.value_or(Transcript());
}

TEST(ScsiTranscript, ARecordedReadReplaysIntoTheDisksOwnRead)
{
    for (const ScsiDiskBuilder& disk :
         {sasDisk(), ScsiDiskBuilder().identity("QEMU", "QEMU HARDDISK", "2.5+").blocks(8)}) {
        FakeDriveIo drives;
        drives.setDrive(1, disk.drive("sdb"));
        const Transcript transcript = RecordedThroughBytes(drives, 1);
        ASSERT_FALSE(transcript.steps.empty());
        EXPECT_EQ(transcript.steps.front().kind, StepKind::OpenScsi);
        TranscriptDriveIo replay(transcript, DriveKind::Scsi);
        const auto replayed = ReadFrom(replay, 1);
        EXPECT_TRUE(replayed.ok) << replayed.errorText;
        EXPECT_EQ(replayed.result.DeviceName, "sdb");
        ExpectSameRead(replayed, ReadFrom(drives, 1));
    }
    // A read the transcript does not hold fails rather than guesses.
    FakeDriveIo drives;
    drives.setDrive(0, sasDisk().drive());
    Transcript transcript = RecordedThroughBytes(drives, 0);
    for (TranscriptStep& step : transcript.steps) {
        if (step.kind == StepKind::ScsiCommand && step.input[0] == kScsiLogSense) {
            step.input[2] ^= 0x01; // another page than the read asks for
            break;
        }
    }
    TranscriptDriveIo replay(transcript, DriveKind::Scsi);
    const auto broken = ReadFrom(replay, 0);
    EXPECT_FALSE(broken.ok);
    EXPECT_EQ(broken.errorText,
              std::string("SCSI Read Failed: ") + TranscriptReplay::kMismatchText);
}

TEST(ScsiRecording, SavedAnswersReplayAsTheLiveRead)
{
    FakeDriveIo live;
    live.setDrive(0, sasDisk().drive());
    Transcript transcript;
    TranscriptRecorder recorder(live, transcript);
    const auto read = ReadFrom(recorder, 0);
    ASSERT_TRUE(read.ok) << read.errorText;

    TempFolder folder;
    ASSERT_EQ(SaveRecordedScsi(RecordedScsiOf(transcript), folder.path()), "");
    // The refused subpage list is kept as the drive's sense, the rest as the data it returned.
    EXPECT_TRUE(fs::exists(folder / "scsi-log-00-ff.sense"));
    EXPECT_TRUE(fs::exists(folder / "scsi-log-03.bin"));
    EXPECT_FALSE(fs::exists(folder / "scsi-log-05.bin"));
    RecordedDriveIo replayed(folder.path());
    EXPECT_EQ(replayed.driveKind(0), DriveKind::Scsi);
    ExpectSameRead(ReadFrom(replayed, 0), read);
    EXPECT_EQ(read.result.WarningCount, 2); // an uncorrected read error and grown defects

    // A damaged file fails the command it answers, naming the file.
    testing::WriteFileBytes(folder / "scsi-capacity.bin", std::string(9000, 'x'));
    RecordedDriveIo damaged(folder.path());
    const auto failed = ReadFrom(damaged, 0);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.errorText, "SCSI Read Failed: scsi-capacity.bin holds more than 8192 bytes");
}

} // namespace
} // namespace tovalin
