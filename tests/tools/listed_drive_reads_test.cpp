// SPDX-License-Identifier: GPL-3.0-or-later
// One `metrics` pass over replayed drives: a drive in standby is asked its power mode and
// nothing else, and the metrics say it sleeps; any other answer, or none, and it is read.

#include "drive/ata_command.h"
#include "listed_drive_reads.h"
#include "platform/recorded/replayed_drives.h"
#include "support/fake_drive_io.h"

#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tovalin {
namespace {

const std::filesystem::path kFixtures = TOVALIN_FIXTURES;

struct Pass {
    std::vector<MetricsDrive> drives;
    std::string metrics;
    std::string errors;
    std::vector<std::uint8_t> commandsToDrive0;
};

// Drive 0 is an ATA drive set up by `prepare`, drive 1 an NVMe drive.
template <typename Prepare> Pass readListed(Prepare prepare)
{
    ReplayedDrives replay(
        {kFixtures / "ata" / "SAMSUNG_HS122JC", kFixtures / "nvme" / "QEMU_NVMe_Ctrl--TVN-0001"});
    FakeDriveIo drives(replay);
    prepare(drives);
    const MetricsSource source{drives, replay, replay,
                               [](int n) { return "/dev/replayed" + std::to_string(n); }};
    std::ostringstream errors;
    Pass pass;
    pass.drives = ReadListedDrives(source, errors);
    pass.metrics = PrometheusMetrics(pass.drives, 0);
    pass.errors = errors.str();
    for (const SentCommand& sent : drives.sentCommands()) {
        if (sent.driveNumber == 0) {
            pass.commandsToDrive0.push_back(sent.request.registers.command);
        }
    }
    return pass;
}

bool holds(const std::string& text, const std::string& line)
{
    return text.find("\n" + line + "\n") != std::string::npos;
}

TEST(ReadListedDrives, ADriveInStandbyIsAskedNothingMoreAndReportedAsleep)
{
    const Pass pass = readListed([](FakeDriveIo& io) { io.drive(0).powerModeCount = 0x00; });
    ASSERT_EQ(pass.drives.size(), 2u);
    EXPECT_TRUE(pass.drives[0].asleep);
    EXPECT_EQ(pass.commandsToDrive0, std::vector<std::uint8_t>{kAtaCheckPowerMode});
    EXPECT_EQ(pass.errors, "");
    EXPECT_TRUE(holds(pass.metrics, "tovalin_drive_asleep{drive=\"0\",disk=\"/dev/replayed0\"} 1"));
    EXPECT_TRUE(
        holds(pass.metrics, "smartmon_device_active{disk=\"/dev/replayed0\",type=\"sat\"} 0"));
    EXPECT_TRUE(holds(pass.metrics, "tovalin_drive_info{drive=\"0\",disk=\"/dev/replayed0\","
                                    "type=\"sat\",model=\"SAMSUNG HS122JC\",serial=\"\","
                                    "firmware=\"\"} 1"));
    // Neither a failed read nor old values: the drive was not read.
    EXPECT_EQ(pass.metrics.find("tovalin_read_success{drive=\"0\""), std::string::npos);
    EXPECT_EQ(pass.metrics.find("smart_id=\"194\"} 31"), std::string::npos);
    // The NVMe drive is not asked (it has no spindle) and is read.
    EXPECT_FALSE(pass.drives[1].asleep);
    EXPECT_TRUE(pass.drives[1].readOk);
    EXPECT_TRUE(holds(pass.metrics, "tovalin_drive_asleep{drive=\"1\",disk=\"/dev/replayed1\"} 0"));
}

TEST(ReadListedDrives, AnyOtherAnswerOrNoneAndTheDriveIsRead)
{
    struct Case {
        const char* what;
        std::optional<std::uint8_t> count;
        bool commandFails = false;
    };
    const std::vector<Case> cases{
        {"idle", 0x80},
        {"active or idle", 0xFF},
        {"a value of no meaning", 0x17},
        {"no registers handed back", std::nullopt},
        {"the command fails", 0xFF, true},
    };
    for (const Case& c : cases) {
        const Pass pass = readListed([&](FakeDriveIo& io) {
            io.drive(0).powerModeCount = c.count;
            if (c.commandFails) {
                io.failStep(0, DriveStep::CheckPowerMode, -1, {5, 0x04, 0x51});
            }
        });
        ASSERT_EQ(pass.drives.size(), 2u) << c.what;
        EXPECT_FALSE(pass.drives[0].asleep) << c.what;
        EXPECT_TRUE(pass.drives[0].readOk) << c.what;
        EXPECT_EQ(pass.drives[0].result.Temperature, 31) << c.what;
        EXPECT_TRUE(
            holds(pass.metrics, "tovalin_read_success{drive=\"0\",disk=\"/dev/replayed0\"} 1"))
            << c.what;
        EXPECT_TRUE(
            holds(pass.metrics, "smartmon_device_active{disk=\"/dev/replayed0\",type=\"sat\"} 1"))
            << c.what;
    }
}

} // namespace
} // namespace tovalin
