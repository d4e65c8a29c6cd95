// SPDX-License-Identifier: GPL-3.0-or-later
// Which block devices count as drives and in which order, over a made-up /sys/block.

#include "platform/linux/block_devices.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tovalin {
namespace {

// Checks the naming rules that decide what counts as a whole disk, then the order of the disks and
// the numbers they get from it. The first three tests work on names alone; the last builds a
// temporary folder with one subfolder per device and runs listing and numbering over it.
TEST(WholeDisks, OnlyDisksNeverPartitionsOrVirtualDevices)
{
    for (const char* name : {"sda", "sdz", "sdaa", "hda", "vda", "nvme0n1", "nvme10n2"}) {
        EXPECT_TRUE(IsWholeDiskName(name)) << name;
    }
    // The near misses matter here: nvme0 lacks the namespace part that nvme0n1 has, and sd has no
    // drive letter after its prefix.
    for (const char* name : {"sda1", "nvme0n1p1", "nvme0", "loop0", "ram0", "zram0", "dm-0", "md0",
                             "sr0", "mmcblk0", "sd", ""}) {
        EXPECT_FALSE(IsWholeDiskName(name)) << name;
    }
}

TEST(WholeDisks, OnlyAWholeDiskComingOrGoingChangesTheList)
{
    struct Case {
        const char* action;
        const char* name;
        bool changes;
    };
    // Both conditions must hold: a whole disk's name with change or bind leaves the list as it is,
    // and so does add or remove for a partition or virtual device.
    const Case cases[] = {
        {"add", "sdb", true},    {"remove", "sdb", true},        {"add", "nvme1n1", true},
        {"remove", "vdc", true}, {"change", "sdb", false},       {"bind", "sdb", false},
        {"add", "sdb1", false},  {"remove", "nvme0n1p2", false}, {"add", "loop3", false},
        {"add", "zram0", false}, {"remove", "sr0", false},       {"add", "dm-1", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsWholeDiskEvent(c.action, c.name), c.changes) << c.action << " " << c.name;
    }
}

TEST(WholeDisks, NaturalOrder)
{
    // Plain text order would put nvme10n1 before nvme2n1 and sdaa before sdb; here digits compare
    // as numbers and sdaa follows sdz.
    std::vector<std::string> names = {"sdaa", "nvme10n1", "sdb",      "vda",     "nvme2n1", "sda",
                                      "hdb",  "sdz",      "nvme2n10", "nvme2n2", "hda"};
    std::sort(names.begin(), names.end(),
              [](const auto& a, const auto& b) { return DriveNameLess(a, b); });
    EXPECT_EQ(names, (std::vector<std::string>{"hda", "hdb", "nvme2n1", "nvme2n2", "nvme2n10",
                                               "nvme10n1", "sda", "sdb", "sdz", "sdaa", "vda"}));
}

TEST(WholeDisks, NumberedFromASysfsFolder)
{
    const auto sys =
        std::filesystem::temp_directory_path() / ("tovalin-sysblock-" + std::to_string(::getpid()));
    for (const char* name : {"sdb", "loop0", "sda", "vda", "zram0", "sr0"}) {
        std::filesystem::create_directories(sys / name);
    }
    EXPECT_EQ(ListWholeDisks(sys), (std::vector<std::string>{"sda", "sdb", "vda"}));
    // A drive number is a zero-based position in the sorted list, so with three disks 2 is the
    // last and 3 has no name.
    EXPECT_EQ(DriveName(0, sys), "sda");
    EXPECT_EQ(DriveName(2, sys), "vda");
    EXPECT_EQ(DriveName(3, sys), std::nullopt);
    EXPECT_EQ(DriveName(-1, sys), std::nullopt);
    std::filesystem::remove_all(sys);
    // A folder that no longer exists gives an empty list, not an exception.
    EXPECT_TRUE(ListWholeDisks(sys).empty());
}

} // namespace
} // namespace tovalin
