// SPDX-License-Identifier: GPL-3.0-or-later
// Disk activity from sysfs: the stat file's completed I/O, and rotation from the queue, over a
// made-up /sys/block laid out as the kernel lays it out.

#include "platform/linux/sysfs_disk_activity.h"
#include "support/temp_folder.h"

#include <fstream>
#include <gtest/gtest.h>

namespace tovalin {
namespace {

// Kernel 6.1's stat of a disk: reads 4 (field 1), writes 9 (field 5), discards 2 (field 12),
// flushes 3 (field 16); the sectors, merges and times around them must not count.
constexpr const char* kStat6 = "       4        1      136       17        9        5      400"
                               "       30        0       60       80        2        0       16"
                               "        5        3        7\n";

TEST(DiskStat, CompletedIoOfEveryKernelGeneration)
{
    EXPECT_EQ(CompletedIoFromStat(kStat6), 4u + 9u + 2u + 3u);
    // Before discards (4.18) and flushes (5.5): 11 and 15 fields.
    EXPECT_EQ(CompletedIoFromStat("4 1 136 17 9 5 400 30 0 60 80"), 13u);
    EXPECT_EQ(CompletedIoFromStat("4 1 136 17 9 5 400 30 0 60 80 2 0 16 5"), 15u);
    EXPECT_EQ(CompletedIoFromStat("18446744073709551615 0 0 0 0 0 0 0 0 0 0"),
              18446744073709551615u);
    for (const char* garbled :
         {"", "4 1 136", "4 1 x 17 9 5 400 30 0 60 80", "4 1 136 17 -9 5 400 30 0 60 80",
          "99999999999999999999 0 0 0 0 0 0 0 0 0 0"}) {
        EXPECT_EQ(CompletedIoFromStat(garbled), std::nullopt) << garbled;
    }
}

void write(const std::filesystem::path& file, const std::string& text)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

TEST(DiskStat, RotationAndActivityOfEachKindOfDisk)
{
    testing::TempFolder folder;
    const auto sys = folder.path() / "block";
    const auto devices = folder.path() / "devices";
    // sda spins, sdb is an SSD, sdc sits behind USB and says it does not spin, sdd has no
    // queue, nvme0n1 and the missing stat file of sde.
    const struct {
        const char* name;
        const char* device; // under devices/
        const char* rotational;
    } disks[] = {
        {"sda", "pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0/block/sda", "1\n"},
        {"sdb", "pci0000:00/0000:00:1f.2/ata2/host1/target1:0:0/1:0:0:0/block/sdb", "0\n"},
        {"sdc", "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdc",
         "0\n"},
        {"sdd", "pci0000:00/0000:00:1f.2/ata4/host3/target3:0:0/3:0:0:0/block/sdd", nullptr},
        {"nvme0n1", "pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/nvme0n1", "0\n"},
    };
    for (const auto& disk : disks) {
        const auto real = devices / disk.device;
        write(real / "stat", kStat6);
        if (disk.rotational) {
            write(real / "queue" / "rotational", disk.rotational);
        }
        std::filesystem::create_directories(sys);
        std::filesystem::create_directory_symlink(real, sys / disk.name);
    }
    std::filesystem::create_directories(sys / "sde");

    SysfsDiskActivity activity(sys);
    // Drive order: nvme0n1, sda, sdb, sdc, sdd, sde.
    const Rotation expected[] = {Rotation::NonRotating, Rotation::Rotating, Rotation::NonRotating,
                                 Rotation::Unknown,     Rotation::Unknown,  Rotation::Unknown};
    for (int n = 0; n < 6; ++n) {
        const DiskActivitySample sample = activity.sample(n);
        EXPECT_EQ(sample.rotation, expected[n]) << n;
        EXPECT_EQ(sample.completedIo, n < 5 ? std::optional<std::uint64_t>(18) : std::nullopt) << n;
    }
    const DiskActivitySample missing = activity.sample(6);
    EXPECT_EQ(missing.completedIo, std::nullopt);
}

} // namespace
} // namespace tovalin
