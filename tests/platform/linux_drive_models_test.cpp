// SPDX-License-Identifier: GPL-3.0-or-later
// Where a drive's model text comes from, over a made-up /sys/block, udev and drive.

#include "platform/linux/linux_drive_models.h"
#include "platform/linux/udev_properties.h"
#include "support/fake_drive_io.h"
#include "support/sector_builder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

namespace tovalin {
namespace {

namespace fs = std::filesystem;

// Tests the order in which a model lookup tries its sources, and the decoding of udev's escaped
// text. Each test lays out fake disks under a temporary folder and fills m_udev and m_drives. It
// then asks the object from models() for a drive by number, counted over the disks in name order.
// The fixture owns all three sources, so a lookup must not outlive it.
class DriveModels : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running at once apart. Tests within one process
        // share the folder, so TearDown has to empty it.
        m_sys = fs::temp_directory_path() / ("tovalin-models-" + std::to_string(::getpid()));
        fs::create_directories(m_sys);
    }
    void TearDown() override { fs::remove_all(m_sys); }

    void addDisk(const std::string& name) { fs::create_directories(m_sys / name / "device"); }
    void write(const std::string& name, const std::string& file, const std::string& bytes)
    {
        std::ofstream(m_sys / name / "device" / file, std::ios::binary) << bytes;
    }
    std::string vpdPage(std::string_view model)
    {
        // The page is a 60-byte header and a 512-byte IDENTIFY sector, 572 bytes in all. The model
        // goes into words 27 to 46, 40 characters.
        std::string page(60 + 512, '\0');
        page[1] = static_cast<char>(0x89);
        Sector identify{};
        testing::PutAtaText(identify, 27, 20, model);
        std::copy(identify.begin(), identify.end(), page.begin() + 60);
        return page;
    }
    LinuxDriveModels models()
    {
        return LinuxDriveModels(m_drives, m_sys, [this](const std::string& name, const char* key) {
            // The map key joins both parts, as in "sda/ID_MODEL_ENC"; a missing entry gives
            // nullopt, as for a property udev does not have.
            const auto found = m_udev.find(name + "/" + key);
            return found == m_udev.end() ? std::nullopt : std::optional(found->second);
        });
    }

    fs::path m_sys;
    FakeDriveIo m_drives;
    std::map<std::string, std::string> m_udev;
};

TEST_F(DriveModels, EachSourceInTurn)
{
    // sda: udev knows it; sdb: only its VPD page; sdc: only the drive; sdd: only sysfs.
    for (const char* name : {"sda", "sdb", "sdc", "sdd", "loop0"}) {
        addDisk(name);
        write(name, "model", "SHORT SCSI NAME \n");
    }
    m_udev["sda/ID_MODEL_ENC"] = "WDC\\x20WD5000AAKS-00TMA0\\x20\\x20\\x20";
    // A second, different text for sda shows that udev's answer wins over the page.
    write("sda", "vpd_pg89", vpdPage("NOT THIS ONE"));
    write("sdb", "vpd_pg89", vpdPage("Hitachi HDS721010CLA632"));
    testing::SectorBuilder drive;
    drive.model("ST9160821AS");
    m_drives.drive(2).devices[0] =
        RecordedSectors::fromBytes(drive.identify(), drive.attributes(), drive.thresholds());

    auto lookup = models();
    EXPECT_EQ(lookup.GetDriveModel(0), "WDC WD5000AAKS-00TMA0");
    EXPECT_EQ(lookup.GetDriveModel(1), "Hitachi HDS721010CLA632");
    EXPECT_EQ(lookup.GetDriveModel(2), "ST9160821AS");
    EXPECT_EQ(lookup.GetDriveModel(3), "SHORT SCSI NAME");
    EXPECT_EQ(lookup.GetDriveModel(4), "") << "loop0 is no drive";
    EXPECT_EQ(lookup.GetDriveModel(-1), "");
}

TEST_F(DriveModels, SameTextRunAfterRun)
{
    addDisk("sda");
    write("sda", "vpd_pg89", vpdPage("  SAMSUNG HS122JC  "));
    auto lookup = models();
    const std::string first = lookup.GetDriveModel(0);
    EXPECT_EQ(first, "SAMSUNG HS122JC");
    // A second lookup, built afresh, must give the text the first one gave.
    EXPECT_EQ(models().GetDriveModel(0), first);
}

TEST_F(DriveModels, BrokenSourcesFallThrough)
{
    addDisk("sda");
    m_udev["sda/ID_MODEL_ENC"] = "\\x20\\x20";       // blank
    // 100 bytes cannot hold the 572-byte page, so the lookup has to go on to the sysfs name.
    write("sda", "vpd_pg89", std::string(100, 'x')); // short page
    write("sda", "model", "Virtual Disk");
    EXPECT_EQ(models().GetDriveModel(0), "Virtual Disk");

    addDisk("vda"); // a virtio disk: no model anywhere
    EXPECT_EQ(models().GetDriveModel(1), "");
}

TEST(UdevEscapes, DecodeHexEscapesOnly)
{
    EXPECT_EQ(DecodeUdevEscapes("A\\x20B\\x2fC"), "A B/C");
    EXPECT_EQ(DecodeUdevEscapes("bad\\xZZ\\x2"), "bad\\xZZ\\x2");
    // The escape becomes the single byte 0xE9, with no conversion to UTF-8.
    EXPECT_EQ(DecodeUdevEscapes("\\xe9t\\xe9"), "\xe9t\xe9");
}

} // namespace
} // namespace tovalin
