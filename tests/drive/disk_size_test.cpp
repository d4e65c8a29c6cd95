// SPDX-License-Identifier: GPL-3.0-or-later
// The size probe over a scripted disk.

#include "drive/disk_size.h"

#include <gtest/gtest.h>
#include <map>

namespace tovalin {
namespace {

// A disk whose geometry answers and whose readable end are given; records its seeks.
class ScriptedDisk final : public DiskSizeIo {
public:
    // An empty value stands for a disk that does not answer this query; the same holds for the
    // classic geometry.
    std::optional<std::int64_t> extended;
    std::optional<DiskGeometry> classic;
    std::int64_t readableEnd = 0;    // reads at or past this fail
    bool zeroByteReadsAtEnd = false; // at the end, reads "succeed" with nothing transferred
    std::int64_t partialEnd = -1;    // a read here transfers only up to this offset
    // Empty when the size was taken without probing, otherwise one entry per attempted read
    // position.
    std::vector<std::int64_t> seeks;

    std::optional<std::int64_t> extendedGeometrySize() override { return extended; }
    std::optional<DiskGeometry> classicGeometry() override { return classic; }
    bool seek(std::int64_t offset) override
    {
        seeks.push_back(offset);
        m_position = offset;
        return seeks.size() < 100000; // a safety net: a runaway probe ends the test
    }
    std::optional<std::size_t> read(std::span<std::uint8_t, kProbeReadSize>) override
    {
        // Tested before the readable end, and only true for a read that starts before partialEnd
        // and would cross it. With partialEnd 5732, a read at 5632 transfers 100 bytes, while one
        // at 5120 ends at 5632 and is full.
        if (partialEnd >= 0 && m_position < partialEnd && m_position + 512 > partialEnd) {
            return static_cast<std::size_t>(partialEnd - m_position);
        }
        if (m_position >= readableEnd) {
            // Platforms differ in how they report the end of a disk: either as a failed read or as
            // a successful one of 0 bytes. The probe has to stop on both.
            return zeroByteReadsAtEnd ? std::optional<std::size_t>(0) : std::nullopt;
        }
        return 512;
    }

private:
    std::int64_t m_position = 0;
};

class ScriptedOpener final : public DiskOpener {
public:
    std::map<int, std::int64_t> sizes;
    std::unique_ptr<DiskSizeIo> openDisk(int driveNumber) override
    {
        // A drive number that is not listed gives a null pointer, the fake's way of saying that
        // the disk cannot be opened.
        const auto found = sizes.find(driveNumber);
        if (found == sizes.end()) {
            return nullptr;
        }
        auto disk = std::make_unique<ScriptedDisk>();
        // The size is handed out as extended geometry, so the capacity tests never probe.
        disk->extended = found->second;
        return disk;
    }
};

const DiskGeometry k500GbGeometry{60801, 255, 63, 512};
// 60801 cylinders x 255 heads x 63 sectors x 512 bytes. Classic geometry counts whole cylinders
// only, so the real disk can be somewhat larger.
constexpr std::int64_t k500GbGeometrySize = 500'105'249'280;

TEST(GetDiskSize, ExtendedGeometryIsTakenWithoutReading)
{
    ScriptedDisk disk;
    disk.extended = 500'107'862'016;
    // Given as well, with a smaller size, to show that the extended answer wins when both are
    // there.
    disk.classic = k500GbGeometry;
    EXPECT_EQ(GetDiskSize(disk), 500'107'862'016);
    EXPECT_TRUE(disk.seeks.empty());
}

TEST(GetDiskSize, ClassicGeometryThenProbesToTheEnd)
{
    ScriptedDisk disk;
    disk.classic = k500GbGeometry;
    // 5103 sectors beyond the geometry are 2,612,736 bytes, which leads exactly to
    // 500,107,862,016.
    disk.readableEnd = k500GbGeometrySize + 5103 * 512;
    EXPECT_EQ(GetDiskSize(disk), 500'107'862'016);
    EXPECT_EQ(disk.seeks.front(), k500GbGeometrySize);
    // 5103 reads that succeed and the one that fails, each after its own seek.
    EXPECT_EQ(disk.seeks.size(), 5104u);
}

TEST(GetDiskSize, FirstProbeReadFailingGivesTheGeometrySize)
{
    ScriptedDisk disk;
    disk.classic = k500GbGeometry;
    disk.readableEnd = k500GbGeometrySize;
    EXPECT_EQ(GetDiskSize(disk), k500GbGeometrySize);
}

TEST(GetDiskSize, ReadTransferringNothingEndsTheProbe)
{
    ScriptedDisk disk;
    // A tiny geometry of 10 x 512 = 5120 bytes, so the probe starts there and needs only a few
    // reads.
    disk.classic = DiskGeometry{10, 1, 1, 512};
    disk.readableEnd = 5120 + 3 * 512;
    disk.zeroByteReadsAtEnd = true;
    EXPECT_EQ(GetDiskSize(disk), 5120 + 3 * 512);
}

TEST(GetDiskSize, ShortReadCountsItsBytesAndEndsTheProbe)
{
    ScriptedDisk disk;
    disk.classic = DiskGeometry{10, 1, 1, 512};
    // Far beyond the short read, so a probe that went on after it would return a larger size.
    disk.readableEnd = 1 << 20;
    disk.partialEnd = 5120 + 512 + 100;
    // The first read at 5120 is full and the second, at 5632, brings 100 bytes: 5732, a size that
    // is not a multiple of 512.
    EXPECT_EQ(GetDiskSize(disk), 5120 + 512 + 100);
}

TEST(GetDiskSize, NoGeometryGivesZero)
{
    ScriptedDisk disk;
    // The disk could be read, but without a geometry there is no point to start from, so no seek
    // may happen.
    disk.readableEnd = 1 << 20;
    EXPECT_EQ(GetDiskSize(disk), 0);
    EXPECT_TRUE(disk.seeks.empty());
}

TEST(GetDiskCapacityString, WholeGibibytesTruncated)
{
    ScriptedOpener opener;
    opener.sizes = {{0, 500'107'862'016},
                    {1, 80'026'361'856},
                    {2, (1 << 30) - 1},
                    {3, 0xFFFF'FFFFLL * 512},
                    {4, -5}};
    // 500,107,862,016 bytes are about 465.8 GiB and are cut to 465, not rounded to 466. One byte
    // less than a GiB gives 0, and 2 TiB less one sector gives 2047. A negative size and a disk
    // that does not open both give "0" as well.
    EXPECT_EQ(GetDiskCapacityString(opener, 0), "465");
    EXPECT_EQ(GetDiskCapacityString(opener, 1), "74");
    EXPECT_EQ(GetDiskCapacityString(opener, 2), "0");
    EXPECT_EQ(GetDiskCapacityString(opener, 3), "2047");
    EXPECT_EQ(GetDiskCapacityString(opener, 4), "0");
    EXPECT_EQ(GetDiskCapacityString(opener, 7), "0");
}

} // namespace
} // namespace tovalin
