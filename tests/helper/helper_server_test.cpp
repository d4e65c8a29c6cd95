// SPDX-License-Identifier: GPL-3.0-or-later
// The helper's request loop, spoken to over pipes in this process through the window's side of
// the door: every recorded drive reads through it exactly as it reads directly; a size request
// is answered with the kernel's byte count alone, and no sector of the disk goes into the
// answer; an open names the device it reached, so the window tells a renumbered drive from the
// one it bound; each mode lets through its own commands and nothing else.

#include "drive/ata_task_file.h"
#include "drive/self_test_command.h"
#include "helper_server.h"
#include "monitor/drive_binding.h"
#include "platform/linux/fd_io.h"
#include "platform/linux/helper_door.h"
#include "platform/linux/linux_drive_io.h"
#include "platform/linux/linux_self_test_starter.h"
#include "platform/linux/sat_cdb.h"
#include "platform/recorded/replayed_drives.h"
#include "support/door_drives.h"
#include "support/drive_reads.h"
#include "support/fake_drive_io.h"
#include "support/recorded_door.h"
#include "support/recorded_drive_folders.h"
#include "support/scsi_disk_builder.h"
#include "support/scsi_page_builder.h"
#include "support/sector_builder.h"
#include "support/temp_folder.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace tovalin {
namespace {

using testing::ReadFrom;

constexpr std::uint8_t kMarker = 0x5A;

// The helper's loop on a thread of this process, spoken to as the window speaks to it.
class ServedHelper final : public DoorLink {
public:
    ServedHelper(DeviceDoor& door, HelperMode mode)
    {
        int requests[2];
        int answers[2];
        EXPECT_EQ(::pipe(requests), 0);
        EXPECT_EQ(::pipe(answers), 0);
        m_toHelper = requests[1];
        m_fromHelper = answers[0];
        m_loop = std::thread([this, &door, mode, in = requests[0], out = answers[1]] {
            m_code = ServeRequests(in, out, {door, {}, mode}, std::chrono::seconds(5), m_errors);
            ::close(in);
            ::close(out);
        });
    }
    ~ServedHelper() override
    {
        ::close(m_toHelper);
        m_loop.join();
        ::close(m_fromHelper);
        EXPECT_EQ(m_code, 0) << m_errors.str();
    }

    // The answer's bytes as they cross, header and all.
    std::vector<std::uint8_t> raw(const DoorRequest& request)
    {
        const auto bytes = request.encode();
        EXPECT_TRUE(WriteAll(m_toHelper, bytes.data(), bytes.size()));
        std::vector<std::uint8_t> answer(kDoorAnswerHeaderSize);
        if (ReadUntilFull(m_fromHelper, answer.data(), answer.size()) != answer.size()) {
            return {};
        }
        const std::size_t body = DoorAnswerBodySize(
            std::span<const std::uint8_t, kDoorAnswerHeaderSize>(answer.data(), answer.size()));
        answer.resize(answer.size() + body);
        ReadUntilFull(m_fromHelper, answer.data() + kDoorAnswerHeaderSize, body);
        return answer;
    }

    std::optional<DoorAnswer> ask(const DoorRequest& request, std::string& problem) override
    {
        const std::vector<std::uint8_t> answer = raw(request);
        if (answer.size() < kDoorAnswerHeaderSize) {
            problem = "no answer";
            return std::nullopt;
        }
        return DecodeDoorAnswer(request, std::span(answer).subspan(kDoorAnswerHeaderSize), problem);
    }

private:
    int m_toHelper = -1;
    int m_fromHelper = -1;
    std::ostringstream m_errors;
    int m_code = -1;
    std::thread m_loop;
};

// A disk whose sectors can all be read, with or without the kernel's byte count: an old size
// probe read the sectors past its classic geometry when the byte count was missing.
class ReadableDisks final : public DiskOpener {
public:
    explicit ReadableDisks(std::optional<std::int64_t> bytes) : m_bytes(bytes) {}
    std::unique_ptr<DiskSizeIo> openDisk(int) override
    {
        struct Disk final : DiskSizeIo {
            std::optional<std::int64_t> bytes;
            std::optional<std::int64_t> extendedGeometrySize() override { return bytes; }
            std::optional<DiskGeometry> classicGeometry() override
            {
                return DiskGeometry{1, 1, 1, 512};
            }
            bool seek(std::int64_t) override { return true; }
            std::optional<std::size_t> read(std::span<std::uint8_t, kProbeReadSize> buffer) override
            {
                std::fill(buffer.begin(), buffer.end(), kMarker);
                return buffer.size();
            }
        };
        auto disk = std::make_unique<Disk>();
        disk->bytes = m_bytes;
        return disk;
    }

private:
    std::optional<std::int64_t> m_bytes;
};

// A disk of model "BARE" that gives no serial number, as the kernel names it.
RecordedDrive BareDisk(const std::string& name)
{
    testing::SectorBuilder builder;
    builder.model("BARE").serial("").firmware("1").sectors(1000);
    builder.add({194, false, 100, 100, 0, 30});
    RecordedDrive drive;
    drive.devices[0] =
        RecordedSectors::fromBytes(builder.identify(), builder.attributes(), builder.thresholds());
    drive.deviceName = name;
    return drive;
}

TEST(HelperServer, EveryRecordedDriveReadsThroughTheDoorAsItReadsDirectly)
{
    ReplayedDrives replayed(testing::RecordedDriveFolders(TOVALIN_FIXTURES));
    FakeDriveIo machine(replayed);
    const int last = static_cast<int>(testing::RecordedDriveFolders(TOVALIN_FIXTURES).size());
    // Beside them, a SAS disk, and a drive whose S.M.A.R.T. data read fails in the device.
    machine.setDrive(last, testing::ScsiDiskBuilder()
                               .identity("HGST", "HUH721010AL4200", "A21D")
                               .serial("7PG3ABCD")
                               .blocks(2441609216, 4096)
                               .page(testing::LogPageBuilder(0x03).counter(0x0003, 12).bytes())
                               .grownDefects(2)
                               .drive("sdq"));
    machine.setDrive(last + 1, BareDisk("sdr"));
    machine.failStep(last + 1, DriveStep::ReadAttributes, -1, {5, 1, 0x51});
    testing::RecordedDoor door(machine, replayed);
    ServedHelper helper(door, HelperMode::Read);
    testing::DrivesThroughDoor window(helper, machine);
    for (int n = 0; n <= last + 1; ++n) {
        SCOPED_TRACE(n);
        const testing::Read direct = ReadFrom(machine, n);
        const testing::Read through = ReadFrom(window, n);
        testing::ExpectSameRead(through, direct);
        EXPECT_EQ(through.result.DeviceName, direct.result.DeviceName);
    }
    EXPECT_FALSE(ReadFrom(window, last + 1).ok);
    EXPECT_EQ(machine.openHandles(), 0) << "a device the window let go is still open";
}

TEST(HelperServer, ASizeAnswerIsTheByteCountAndNoSector)
{
    for (const std::optional<std::int64_t> bytes :
         {std::optional<std::int64_t>(1000204886016), std::optional<std::int64_t>()}) {
        SCOPED_TRACE(bytes.value_or(-1));
        FakeDriveIo machine;
        ReadableDisks disks(bytes);
        testing::RecordedDoor door(machine, disks);
        ServedHelper helper(door, HelperMode::Read);
        DoorRequest request;
        request.kind = DoorRequestKind::DiskBytes;
        request.driveNumber = 3;
        const std::vector<std::uint8_t> answer = helper.raw(request);
        const std::vector<std::uint8_t> sectorPiece(16, kMarker);
        EXPECT_EQ(std::search(answer.begin(), answer.end(), sectorPiece.begin(), sectorPiece.end()),
                  answer.end())
            << "a sector of the disk is in the answer";
        EXPECT_EQ(HelperDoor(helper).diskBytes(3), bytes);
    }
}

TEST(HelperServer, AnOpenNamesTheDeviceSoADriveNumberThatMovedOnIsNoLongerTheBoundDisk)
{
    // Two disks that differ in nothing but the kernel's names for them.
    FakeDriveIo machine;
    machine.setDrive(0, BareDisk("sda"));
    machine.setDrive(1, BareDisk("sdb"));
    ReadableDisks disks(std::nullopt);
    testing::RecordedDoor door(machine, disks);
    ServedHelper helper(door, HelperMode::Read);
    testing::DrivesThroughDoor window(helper, machine);
    const testing::Read first = ReadFrom(window, 0);
    ASSERT_TRUE(first.ok) << first.errorText;
    EXPECT_EQ(first.result.DeviceName, "sda");
    const DriveBinding bound = BindingOf(first.result);
    ASSERT_TRUE(IsSameDrive(bound, first.result));

    // sda goes: the helper's drive 0 is sdb now.
    machine.setDrive(0, BareDisk("sdb"));
    const testing::Read next = ReadFrom(window, 0);
    ASSERT_TRUE(next.ok) << next.errorText;
    EXPECT_EQ(next.result.DeviceName, "sdb");
    EXPECT_FALSE(IsSameDrive(bound, next.result)) << "the read of sdb is taken for sda's";
}

// The right to read is not the right to test: each helper lets through its own commands and
// refuses the other's before they reach the drive.
TEST(HelperServer, AReadingHelperStartsNoSelfTestAndASelfTestHelperReadsNothing)
{
    testing::TempFolder sys;
    std::filesystem::create_directories(sys / "sdc");
    FakeDriveIo machine;
    machine.setDrive(0, BareDisk("sdc"));
    ReadableDisks disks(std::nullopt);
    testing::RecordedDoor door(machine, disks);
    {
        ServedHelper reading(door, HelperMode::Read);
        LinuxSelfTestStarter starter(std::make_shared<HelperDoor>(reading), sys.path());
        const SelfTestStart refused = starter.start(0, SelfTestKind::Extended);
        EXPECT_EQ(refused.status.systemText, kNotForSelfTests);
        EXPECT_TRUE(machine.sentCommands().empty()) << "the reading helper reached the drive";
    }
    ServedHelper testing(door, HelperMode::SelfTest);
    LinuxSelfTestStarter starter(std::make_shared<HelperDoor>(testing), sys.path());
    EXPECT_EQ(starter.start(0, SelfTestKind::Extended).deviceName, "sdc");
    ASSERT_EQ(machine.sentCommands().size(), 1u);
    EXPECT_EQ(machine.sentCommands()[0].request.registers,
              SelfTestTaskFile(SelfTestKind::Extended, 0));

    testing::DrivesThroughDoor window(testing, machine);
    const testing::Read read = ReadFrom(window, 0);
    EXPECT_FALSE(read.ok);
    EXPECT_NE(read.errorText.find(kSelfTestsOnly), std::string::npos) << read.errorText;
    EXPECT_EQ(machine.sentCommands().size(), 1u) << "the self-test helper read the drive";
}

// The self-test helper opens drive n only after an administrator's password: a disk that came
// or went meanwhile makes drive n another disk, and no test starts on a disk nobody chose.
TEST(HelperServer, ASelfTestGoesOnlyToTheDiskTheDriveNumberNamed)
{
    struct Case {
        const char* named;  // drive 0 as this side numbers it
        const char* opened; // drive 0 when the helper opens it
        bool sent;
    };
    for (const Case& c : {Case{"sdc", "sdc", true}, Case{"sdc", "sdd", false}}) {
        testing::TempFolder sys;
        std::filesystem::create_directories(sys / c.named);
        FakeDriveIo machine;
        machine.setDrive(0, BareDisk(c.opened));
        ReadableDisks disks(std::nullopt);
        testing::RecordedDoor door(machine, disks);
        ServedHelper helper(door, HelperMode::SelfTest);
        LinuxSelfTestStarter starter(std::make_shared<HelperDoor>(helper), sys.path());
        const SelfTestStart started = starter.start(0, SelfTestKind::Short);
        // The fake drive takes no self-test, so a sent command fails for the drive's own reason.
        EXPECT_EQ(started.status.systemText.find("numbered anew") == std::string::npos, c.sent)
            << c.opened << ": " << started.status.systemText;
        EXPECT_EQ(started.deviceName, c.sent ? c.opened : "") << c.opened;
        EXPECT_EQ(machine.sentCommands().size(), c.sent ? 1u : 0u) << c.opened;
    }
}

DoorRequest SgIo(std::span<const std::uint8_t> cdb, std::uint32_t dataLength)
{
    DoorRequest request;
    request.kind = DoorRequestKind::SgIo;
    request.handle = 1;
    request.cdb.assign(cdb.begin(), cdb.end());
    request.dataLength = dataLength;
    return request;
}

DoorRequest Ata(const AtaTaskFile& registers, bool dataIn, std::uint32_t dataLength)
{
    return SgIo(BuildAtaPassThrough16(registers, dataIn), dataLength);
}

DoorRequest Nvme(NvmeAdminKind kind, std::uint8_t code = 0)
{
    DoorRequest request;
    request.kind = DoorRequestKind::NvmeAdmin;
    request.handle = 1;
    request.nvmeKind = kind;
    request.selfTestCode = code;
    return request;
}

TEST(DoorPermits, EachModeLetsThroughItsOwnCommandsAndNothingElse)
{
    const AtaTaskFile identify = AtaTaskFileFor(AtaCommand::Identify, 0, false);
    const AtaTaskFile status = AtaTaskFileFor(AtaCommand::SmartReturnStatus, 0, false);
    const AtaTaskFile shortTest = SelfTestTaskFile(SelfTestKind::Short, 0);
    AtaTaskFile captiveTest = shortTest;
    captiveTest.lbaLow = 0x81;
    const AtaTaskFile writeSectors{0, 1, 0, 0, 0, 0xE0, 0x30};
    auto longer = BuildAtaPassThrough16(identify, true);
    longer[2] |= 0x10; // another transfer length field
    DoorRequest open;
    open.doorKind = DoorKind::Scsi;
    DoorRequest size;
    size.kind = DoorRequestKind::DiskBytes;
    const std::uint8_t logSense[10] = {0x4D, 0, 0x43, 0, 0, 0, 0, 0, 0x10, 0};
    const std::uint8_t savingLogSense[10] = {0x4D, 1, 0x43, 0, 0, 0, 0, 0, 0x10, 0};
    const std::uint8_t write10[10] = {0x2A, 0, 0, 0, 0, 0, 0, 0, 1, 0};

    const struct {
        const char* what;
        DoorRequest request;
        std::optional<DoorKind> opened;
        std::string reading;
        std::string testing;
    } cases[] = {
        {"IDENTIFY", Ata(identify, true, 512), DoorKind::Ata, "", kSelfTestsOnly},
        {"IDENTIFY short of its sector", Ata(identify, true, 256), DoorKind::Ata, kNotSent,
         kSelfTestsOnly},
        {"IDENTIFY without data", Ata(identify, false, 0), DoorKind::Ata, kNotSent, kSelfTestsOnly},
        {"IDENTIFY with other bits", SgIo(longer, 512), DoorKind::Ata, kNotSent, kNotSent},
        {"SMART RETURN STATUS", Ata(status, false, 0), DoorKind::Ata, "", kSelfTestsOnly},
        {"a short self-test", Ata(shortTest, false, 0), DoorKind::Ata, kNotForSelfTests, ""},
        {"a captive self-test", Ata(captiveTest, false, 0), DoorKind::Ata, kNotSent,
         kSelfTestsOnly},
        {"WRITE SECTORS", Ata(writeSectors, false, 0), DoorKind::Ata, kNotSent, kSelfTestsOnly},
        {"an ATA command to a SAS disk", Ata(identify, true, 512), DoorKind::Scsi, kNotSent,
         kSelfTestsOnly},
        {"LOG SENSE", SgIo(logSense, 16), DoorKind::Scsi, "", kSelfTestsOnly},
        {"LOG SENSE letting the disk return more than the buffer takes", SgIo(logSense, 8),
         DoorKind::Scsi, kNotSent, kSelfTestsOnly},
        {"LOG SENSE that saves", SgIo(savingLogSense, 16), DoorKind::Scsi, kNotSent,
         kSelfTestsOnly},
        {"WRITE(10)", SgIo(write10, 0), DoorKind::Scsi, kNotSent, kSelfTestsOnly},
        {"LOG SENSE to an ATA disk", SgIo(logSense, 16), DoorKind::Ata, kNotSent, kNotSent},
        {"the health log", Nvme(NvmeAdminKind::SmartLog), DoorKind::Nvme, "", kSelfTestsOnly},
        {"an NVMe self-test", Nvme(NvmeAdminKind::DeviceSelfTest, 1), DoorKind::Nvme,
         kNotForSelfTests, ""},
        {"an admin command to an ATA disk", Nvme(NvmeAdminKind::SmartLog), DoorKind::Ata, kNotSent,
         kSelfTestsOnly},
        {"opening a SAS disk", open, std::nullopt, "", kSelfTestsOnly},
        {"a size", size, std::nullopt, "", kSelfTestsOnly},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DoorRefusal(c.request, c.opened, HelperMode::Read), c.reading) << c.what;
        EXPECT_EQ(DoorRefusal(c.request, c.opened, HelperMode::SelfTest), c.testing) << c.what;
    }
}

// A request crosses as it was sent, and any byte its kind leaves unused must be zero.
TEST(DoorRequest, CrossesWholeAndRefusesWhatItsKindDoesNotUse)
{
    const DoorRequest selfTest = Nvme(NvmeAdminKind::DeviceSelfTest, 0xF);
    std::string problem;
    const auto decoded = DoorRequest::decode(selfTest.encode(), problem);
    ASSERT_TRUE(decoded) << problem;
    EXPECT_EQ(decoded->selfTestCode, 0xF);
    EXPECT_EQ(decoded->handle, 1u);
    const auto sat = BuildAtaPassThrough16(AtaTaskFileFor(AtaCommand::Identify, 0, false), true);
    const auto sg = DoorRequest::decode(
        Ata(AtaTaskFileFor(AtaCommand::Identify, 0, false), true, 512).encode(), problem);
    ASSERT_TRUE(sg) << problem;
    EXPECT_TRUE(std::equal(sat.begin(), sat.end(), sg->cdb.begin(), sg->cdb.end()));

    const struct {
        DoorRequest request;
        std::size_t at;
        std::uint8_t value;
        bool taken;
    } cases[] = {
        {Nvme(NvmeAdminKind::SmartLog), 16, 0x01, false},         // a code beside a read
        {Nvme(NvmeAdminKind::SmartLog), 6, 0x01, false},          // a drive number beside a handle
        {Nvme(NvmeAdminKind::SmartLog), 3, 0x06, false},          // no such admin command
        {Nvme(NvmeAdminKind::SmartLog), 14, 0x01, false},         // more data than any answer
        {SgIo(std::vector<std::uint8_t>(6), 0), 22, 0x01, false}, // a byte past the CDB
        {SgIo(std::vector<std::uint8_t>(6), 0), 3, 0x11, false},  // a CDB longer than 16
        {DoorRequest{}, 8, 0x01, false},                          // a handle beside an open
        {DoorRequest{}, 3, 0x04, false},                          // no such door kind
        {DoorRequest{}, 7, 0x10, false},                          // drive 4096
        {DoorRequest{}, 7, 0x0F, true},                           // drive 3840
        {DoorRequest{}, 2, 0x06, false},                          // no such request
        {DoorRequest{}, 1, 'X', false},                           // not ours
    };
    for (const auto& c : cases) {
        auto bytes = c.request.encode();
        bytes[c.at] = c.value;
        EXPECT_EQ(DoorRequest::decode(bytes, problem).has_value(), c.taken)
            << int(c.request.kind) << " byte " << c.at;
    }
}

} // namespace
} // namespace tovalin
