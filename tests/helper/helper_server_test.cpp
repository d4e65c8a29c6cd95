// SPDX-License-Identifier: GPL-3.0-or-later
// The helper's request loop, spoken to over pipes in this process: a size request is answered
// with the kernel's byte count alone, and no sector of the disk goes into the answer; a read
// names the device it reached, so the window tells a renumbered drive from the one it bound.

#include "drive/smart_reader.h"
#include "helper_server.h"
#include "monitor/drive_binding.h"
#include "platform/linux/fd_io.h"
#include "platform/transcript/helper_link.h"
#include "platform/transcript/helper_protocol.h"
#include "platform/transcript/helper_self_tests.h"
#include "platform/transcript/transcript_reader.h"
#include "support/fake_drive_io.h"
#include "support/sector_builder.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace tovalin {
namespace {

constexpr std::uint8_t kMarker = 0x5A;

// A disk whose sectors can all be read, with or without the kernel's byte count: the old size
// probe read the sectors past its classic geometry when the byte count was missing.
class ReadableDisk final : public DiskSizeIo {
public:
    explicit ReadableDisk(std::optional<std::int64_t> bytes) : m_bytes(bytes) {}
    std::optional<std::int64_t> extendedGeometrySize() override { return m_bytes; }
    std::optional<DiskGeometry> classicGeometry() override { return DiskGeometry{1, 1, 1, 512}; }
    bool seek(std::int64_t) override { return true; }
    std::optional<std::size_t> read(std::span<std::uint8_t, kProbeReadSize> buffer) override
    {
        std::fill(buffer.begin(), buffer.end(), kMarker);
        return m_reads++ < 4 ? buffer.size() : 0;
    }

private:
    std::optional<std::int64_t> m_bytes;
    int m_reads = 0;
};

class ReadableDisks final : public DiskOpener {
public:
    explicit ReadableDisks(std::optional<std::int64_t> bytes) : m_bytes(bytes) {}
    std::unique_ptr<DiskSizeIo> openDisk(int) override
    {
        return std::make_unique<ReadableDisk>(m_bytes);
    }

private:
    std::optional<std::int64_t> m_bytes;
};

// The bytes the loop answers one request with.
std::vector<std::uint8_t> AnswerTo(const HelperRequest& request, DiskOpener& disks, DriveIo& drives,
                                   SelfTestStarter* selfTests = nullptr)
{
    int requests[2];
    int answers[2];
    EXPECT_EQ(::pipe(requests), 0);
    EXPECT_EQ(::pipe(answers), 0);
    const auto bytes = request.encode();
    EXPECT_TRUE(WriteAll(requests[1], bytes.data(), bytes.size()));
    ::close(requests[1]);
    std::ostringstream errors;
    EXPECT_EQ(ServeRequests(requests[0], answers[1], {drives, disks, {}, selfTests},
                            std::chrono::seconds(5), errors),
              0)
        << errors.str();
    ::close(requests[0]);
    ::close(answers[1]);
    std::vector<std::uint8_t> answer(64 * 1024);
    answer.resize(ReadUntilFull(answers[0], answer.data(), answer.size()));
    ::close(answers[0]);
    return answer;
}

std::vector<std::uint8_t> AnswerTo(const HelperRequest& request, DiskOpener& disks)
{
    FakeDriveIo drives;
    return AnswerTo(request, disks, drives);
}

// The window's side of the helper, each request served by the loop in this process.
class ServedLink final : public HelperLink {
public:
    explicit ServedLink(DriveIo& drives) : m_drives(drives) {}

    std::optional<Transcript> ask(const HelperRequest& request, std::string& problem) override
    {
        ReadableDisks disks(std::nullopt);
        const std::vector<std::uint8_t> answer = AnswerTo(request, disks, m_drives);
        if (answer.size() < kAnswerHeaderSize) {
            problem = "no answer";
            return std::nullopt;
        }
        return DecodeTranscript(std::span<const std::uint8_t>(answer).subspan(kAnswerHeaderSize),
                                problem);
    }

private:
    DriveIo& m_drives;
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

TEST(HelperServer, ASizeAnswerIsTheByteCountAndNoSector)
{
    for (const std::optional<std::int64_t> bytes :
         {std::optional<std::int64_t>(1000204886016), std::optional<std::int64_t>()}) {
        SCOPED_TRACE(bytes.value_or(-1));
        ReadableDisks disks(bytes);
        const std::vector<std::uint8_t> answer =
            AnswerTo({HelperRequestKind::DiskSize, 3, 7}, disks);
        const std::vector<std::uint8_t> sectorPiece(16, kMarker);
        EXPECT_EQ(std::search(answer.begin(), answer.end(), sectorPiece.begin(), sectorPiece.end()),
                  answer.end())
            << "a sector of the disk is in the answer";

        ASSERT_GE(answer.size(), kAnswerHeaderSize);
        std::string problem;
        const auto transcript = DecodeTranscript(
            std::span<const std::uint8_t>(answer).subspan(kAnswerHeaderSize), problem);
        ASSERT_TRUE(transcript) << problem;
        ASSERT_EQ(transcript->steps.size(), 1u);
        const TranscriptStep& step = transcript->steps[0];
        EXPECT_EQ(step.kind, StepKind::DiskBytes);
        EXPECT_EQ(step.second, 3);
        EXPECT_EQ(step.ok, bytes.has_value());
        EXPECT_EQ(step.number, bytes.value_or(0));
        EXPECT_TRUE(step.output.empty());
    }
}

TEST(HelperServer, AReadNamesTheDeviceSoADriveNumberThatMovedOnIsNoLongerTheBoundDisk)
{
    // Two disks that differ in nothing but the kernel's names for them.
    FakeDriveIo machine;
    machine.setDrive(0, BareDisk("sda"));
    machine.setDrive(1, BareDisk("sdb"));
    ServedLink link(machine);
    HelperDriveIo window(link, machine);
    TSmartResult first;
    std::string errorText;
    ASSERT_TRUE(ReadSmartResult(window, 0, first, errorText)) << errorText;
    EXPECT_EQ(first.DeviceName, "sda");
    const DriveBinding bound = BindingOf(first);
    ASSERT_TRUE(IsSameDrive(bound, first));

    // sda goes: the helper's drive 0 is sdb now.
    machine.setDrive(0, BareDisk("sdb"));
    TSmartResult next;
    ASSERT_TRUE(ReadSmartResult(window, 0, next, errorText)) << errorText;
    EXPECT_EQ(next.DeviceName, "sdb");
    EXPECT_EQ(next.ModelNumber, first.ModelNumber);
    EXPECT_FALSE(IsSameDrive(bound, next)) << "the read of sdb is taken for sda's";
}

// A drive that takes every self-test command it is sent, and notes it.
class NotingStarter final : public SelfTestStarter {
public:
    SelfTestStart start(int driveNumber, SelfTestKind kind) override
    {
        started.emplace_back(driveNumber, kind);
        return {IoStatus::success(), "sdc"};
    }
    std::vector<std::pair<int, SelfTestKind>> started;
};

std::optional<Transcript> TranscriptOf(const std::vector<std::uint8_t>& answer)
{
    std::string problem;
    if (answer.size() < kAnswerHeaderSize) {
        return std::nullopt;
    }
    return DecodeTranscript(std::span<const std::uint8_t>(answer).subspan(kAnswerHeaderSize),
                            problem);
}

// The right to read is not the right to test: each helper serves its own kind of request and
// refuses the other's, and only the self-test helper reaches the starter.
TEST(HelperServer, AReadingHelperStartsNoSelfTestAndASelfTestHelperReadsNothing)
{
    FakeDriveIo machine;
    machine.setDrive(0, BareDisk("sdc"));
    ReadableDisks disks(std::nullopt);
    NotingStarter starter;
    HelperRequest selfTest{HelperRequestKind::SelfTest, 0, 1, SelfTestKind::Extended};

    const auto refused = TranscriptOf(AnswerTo(selfTest, disks, machine));
    ASSERT_TRUE(refused);
    ASSERT_EQ(refused->steps.size(), 1u);
    EXPECT_FALSE(refused->steps[0].ok);
    EXPECT_NE(refused->steps[0].systemText.find("Refused: this helper was started to read"),
              std::string::npos);
    EXPECT_TRUE(starter.started.empty());
    EXPECT_TRUE(machine.sentCommands().empty()) << "the reading helper reached the drive";

    const auto served = TranscriptOf(AnswerTo(selfTest, disks, machine, &starter));
    ASSERT_TRUE(served);
    const SelfTestStart started = SelfTestStartOf(*served, SelfTestKind::Extended);
    EXPECT_TRUE(started.status.ok) << started.status.systemText;
    EXPECT_EQ(started.deviceName, "sdc");
    EXPECT_EQ(starter.started,
              (std::vector<std::pair<int, SelfTestKind>>{{0, SelfTestKind::Extended}}));
    // An answer about another test than the one asked is no answer.
    EXPECT_FALSE(SelfTestStartOf(*served, SelfTestKind::Short).status.ok);

    for (const HelperRequestKind kind : {HelperRequestKind::ReadDrive, HelperRequestKind::ReadLogs,
                                         HelperRequestKind::PowerMode}) {
        const auto answer = TranscriptOf(AnswerTo({kind, 0, 2}, disks, machine, &starter));
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->steps.size(), 1u);
        EXPECT_FALSE(answer->steps[0].ok);
        EXPECT_EQ(answer->steps[0].systemText,
                  "Refused: this helper was started for self-tests only");
    }
    EXPECT_TRUE(machine.sentCommands().empty()) << "the self-test helper read the drive";
    EXPECT_EQ(starter.started.size(), 1u);
}

// The test travels in the request's fourth byte, which every other kind leaves zero.
TEST(HelperRequest, CarriesTheSelfTestAndRefusesAnyOtherUseOfItsFourthByte)
{
    HelperRequest request{HelperRequestKind::SelfTest, 5, 9, SelfTestKind::Conveyance};
    auto bytes = request.encode();
    EXPECT_EQ(bytes[3], 0x03);
    std::string problem;
    const auto decoded = HelperRequest::decode(bytes, problem);
    ASSERT_TRUE(decoded) << problem;
    EXPECT_EQ(decoded->test, SelfTestKind::Conveyance);
    EXPECT_EQ(decoded->driveNumber, 5);

    struct Case {
        HelperRequestKind kind;
        std::uint8_t fourth;
        bool taken;
    };
    const Case cases[] = {
        {HelperRequestKind::SelfTest, 0x7F, true},  {HelperRequestKind::SelfTest, 0x00, false},
        {HelperRequestKind::SelfTest, 0x81, false}, {HelperRequestKind::SelfTest, 0x04, false},
        {HelperRequestKind::ReadDrive, 0x00, true}, {HelperRequestKind::ReadDrive, 0x01, false},
        {HelperRequestKind::ReadLogs, 0x02, false},
    };
    for (const Case& c : cases) {
        bytes = HelperRequest{c.kind, 1, 1}.encode();
        bytes[3] = c.fourth;
        EXPECT_EQ(HelperRequest::decode(bytes, problem).has_value(), c.taken)
            << int(c.kind) << " " << int(c.fourth);
    }
}

} // namespace
} // namespace tovalin
