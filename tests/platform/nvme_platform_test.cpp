// SPDX-License-Identifier: GPL-3.0-or-later
// NVMe drives on Linux over a made-up /sys/block and /dev: which drives are NVMe, which
// device gets the admin commands, the two commands field by field, and model texts.

#include "drive/nvme_handle.h"
#include "drive/self_test_command.h"
#include "drive/smart_reader.h"
#include "platform/linux/block_devices.h"
#include "platform/linux/error_text.h"
#include "platform/linux/linux_drive_io.h"
#include "platform/linux/linux_drive_models.h"
#include "platform/linux/nvme_admin_command.h"
#include "platform/linux/nvme_admin_handle.h"
#include "support/fake_drive_io.h"
#include "support/temp_folder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace tovalin {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

TEST(NvmeNames, NamespacesAreNvmeDrives)
{
    for (const char* name : {"nvme0n1", "nvme10n2"}) {
        EXPECT_TRUE(IsNvmeNamespaceName(name)) << name;
    }
    for (const char* name : {"nvme0", "nvme0n1p1", "sda", "nvme0c0n1", ""}) {
        EXPECT_FALSE(IsNvmeNamespaceName(name)) << name;
    }
}

// A machine of one SATA disk and three NVMe namespaces: nvme0n1 on controller nvme0,
// nvme1n1 shared by a subsystem's controllers, nvme2n1 on controller nvme2.
class NvmeMachine : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(m_sys / "sda" / "device");
        for (const char* name : {"nvme0n1", "nvme1n1", "nvme2n1"}) {
            fs::create_directories(m_sys / name);
        }
        fs::create_directories(m_sys / "devices" / "nvme0");
        fs::create_directories(m_sys / "devices" / "nvme-subsys1");
        fs::create_directories(m_sys / "devices" / "nvme2");
        fs::create_directory_symlink("../devices/nvme0", m_sys / "nvme0n1" / "device");
        fs::create_directory_symlink("../devices/nvme-subsys1", m_sys / "nvme1n1" / "device");
        fs::create_directory_symlink("../devices/nvme2", m_sys / "nvme2n1" / "device");
        fs::create_directories(m_dev);
        // A character device that takes no ioctl stands in for controller nvme0; nvme2's
        // "device" is a plain file, and the shared namespace nvme1n1 is a plain file too.
        fs::create_symlink("/dev/null", m_dev / "nvme0");
        testing::WriteFileBytes(m_dev / "nvme2", "not a device");
        testing::WriteFileBytes(m_dev / "nvme1n1", "not a device");
    }

    std::string read(int driveNumber)
    {
        LinuxDriveIo io(m_sys, m_dev);
        TSmartResult r;
        std::string error;
        EXPECT_FALSE(ReadSmartResult(io, driveNumber, r, error));
        EXPECT_EQ(r.AttributeCount, 0);
        return error;
    }

    TempFolder m_root;
    fs::path m_sys = m_root / "block";
    fs::path m_dev = m_root / "dev";
};

TEST_F(NvmeMachine, KindsAndControllers)
{
    LinuxDriveIo io(m_sys, m_dev);
    EXPECT_EQ(ListWholeDisks(m_sys),
              (std::vector<std::string>{"nvme0n1", "nvme1n1", "nvme2n1", "sda"}));
    EXPECT_EQ(io.driveKind(0), DriveKind::Nvme);
    EXPECT_EQ(io.driveKind(2), DriveKind::Nvme);
    EXPECT_EQ(io.driveKind(3), DriveKind::Ata);
    EXPECT_EQ(io.driveKind(4), DriveKind::Ata); // no such drive: the ATA read reports it
    EXPECT_EQ(NvmeControllerName("nvme0n1", m_sys), "nvme0");
    EXPECT_EQ(NvmeControllerName("nvme1n1", m_sys), std::nullopt);
    EXPECT_EQ(NvmeControllerName("sda", m_sys), std::nullopt);
}

TEST_F(NvmeMachine, AdminCommandsGoToTheControllerDevice)
{
    // The controller opened and the command reached the kernel, which refused it for
    // /dev/null: the whole path down to the ioctl ran.
    EXPECT_EQ(read(0), "NVMe Identify Controller Failed: " + std::string(std::strerror(ENOTTY)));
    // A shared namespace takes the commands itself, and must be a block device.
    EXPECT_EQ(read(1), "Unable to open physical drive: " + std::string(std::strerror(ENOTBLK)));
    // A controller must be a character device.
    EXPECT_EQ(read(2), "Unable to open physical drive: " + std::string(std::strerror(ENODEV)));
}

// A node of the right type is opened only when it is root's, as the kernel's nodes are: one a
// user made (or was given) in place of the controller's is not reached.
TEST_F(NvmeMachine, ANodeThatIsNotRootsIsNotOpened)
{
    const fs::path node = m_dev / "nvme0";
    fs::remove(node);
    if (::mknod(node.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) {
        GTEST_SKIP() << "making a device node takes root";
    }
    if (const int fd = ::open(node.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
        ::close(fd);
    } else {
        GTEST_SKIP() << "device nodes do not open on this file system";
    }
    ASSERT_EQ(::chown(node.c_str(), 65534, 65534), 0);
    EXPECT_EQ(read(0), "Unable to open physical drive: Refused: " + node.string() +
                           " is not a device owned by root");
}

TEST_F(NvmeMachine, AnNvmeDriveTakesNoAtaCommand)
{
    LinuxDriveIo io(m_sys, m_dev);
    IoStatus status;
    EXPECT_EQ(io.open(0, status), nullptr);
    EXPECT_EQ(status.systemText, std::strerror(ENOTSUP));
    EXPECT_EQ(io.openNvme(3, status), nullptr) << "an ATA disk takes no NVMe command";
    EXPECT_EQ(status.systemText, std::strerror(ENOTSUP));
}

TEST_F(NvmeMachine, ModelFromIdentifyControllerWhenUdevDoesNotKnowIt)
{
    FakeDriveIo drives;
    NvmeIdentifyData identify{};
    const std::string_view model = "NVME MODEL FROM THE DRIVE   ";
    std::copy(model.begin(), model.end(), identify.begin() + NvmeIdentifyLayout::kModelOffset);
    RecordedDrive drive;
    drive.nvme = RecordedNvme::fromBytes(identify, {});
    drives.setDrive(0, drive);
    LinuxDriveModels models(drives, m_sys, [](const std::string&, const char*) {
        return std::optional<std::string>();
    });
    EXPECT_EQ(models.GetDriveModel(0), "NVME MODEL FROM THE DRIVE");
    EXPECT_TRUE(drives.sentCommands().empty());
    EXPECT_EQ(drives.sentNvmeCommands(), std::vector<DriveStep>{DriveStep::NvmeIdentifyController});
}

TEST(NvmeAdminCommands, OnlyTheTwoReadsFieldByField)
{
    NvmeIdentifyData identify{};
    const nvme_admin_cmd id = IdentifyControllerCommand(identify);
    EXPECT_EQ(id.opcode, 0x06);
    EXPECT_EQ(id.nsid, 0u);
    EXPECT_EQ(id.cdw10, 0x01u); // CNS 01h: the controller
    EXPECT_EQ(id.cdw11, 0u);
    EXPECT_EQ(id.addr, reinterpret_cast<std::uintptr_t>(identify.data()));
    EXPECT_EQ(id.data_len, 4096u);
    EXPECT_EQ(id.metadata_len, 0u);
    EXPECT_EQ(id.timeout_ms, kNvmeCommandTimeoutMs);

    NvmeSmartLog log{};
    const nvme_admin_cmd page = SmartLogCommand(log);
    EXPECT_EQ(page.opcode, 0x02);
    EXPECT_EQ(page.nsid, 0xFFFFFFFFu); // all namespaces
    // Log 02h, Retain Asynchronous Event, 128 dwords (127 as counted).
    EXPECT_EQ(page.cdw10, 0x007F8002u);
    EXPECT_EQ(page.cdw11, 0u);
    EXPECT_EQ(page.cdw12, 0u); // offset 0
    EXPECT_EQ(page.cdw13, 0u);
    EXPECT_EQ(page.addr, reinterpret_cast<std::uintptr_t>(log.data()));
    EXPECT_EQ(page.data_len, 512u);

    std::array<std::uint8_t, 256> entries{};
    const nvme_admin_cmd errors = ErrorLogCommand(entries);
    EXPECT_EQ(errors.opcode, 0x02);
    EXPECT_EQ(errors.nsid, 0xFFFFFFFFu);
    // Log 01h, Retain Asynchronous Event, 64 dwords (63 as counted): four entries.
    EXPECT_EQ(errors.cdw10, 0x003F8001u);
    EXPECT_EQ(errors.cdw12, 0u);
    EXPECT_EQ(errors.data_len, 256u);
    // A command is made only for the one length each takes (whole error entries, up to
    // sixteen) and a self-test code the controller is given.
    const struct {
        NvmeAdminKind kind;
        std::size_t size;
        std::uint32_t code;
        bool made;
    } asked[] = {
        {NvmeAdminKind::ErrorLog, 0, 0, false},
        {NvmeAdminKind::ErrorLog, 65, 0, false},
        {NvmeAdminKind::ErrorLog, 17 * 64, 0, false},
        {NvmeAdminKind::ErrorLog, 16 * 64, 0, true},
        {NvmeAdminKind::IdentifyController, 4095, 0, false},
        {NvmeAdminKind::IdentifyController, 4096, 0, true},
        {NvmeAdminKind::SmartLog, 4096, 0, false},
        {NvmeAdminKind::SelfTestLog, 564, 0, true},
        {NvmeAdminKind::DeviceSelfTest, 0, 0x2, true},
        {NvmeAdminKind::DeviceSelfTest, 0, 0x3, false},
        {NvmeAdminKind::DeviceSelfTest, 0, 0xE, false},
        {NvmeAdminKind::DeviceSelfTest, 512, 0x1, false},
        {static_cast<NvmeAdminKind>(9), 512, 0, false},
    };
    for (const auto& ask : asked) {
        std::vector<std::uint8_t> out(ask.size);
        EXPECT_EQ(NvmeAdminCommandFor(ask.kind, ask.code, out).has_value(), ask.made)
            << static_cast<int>(ask.kind) << " " << ask.size << " " << ask.code;
    }

    // The self-test: Device Self-test for every namespace, the code alone, no data.
    for (const SelfTestKind kind :
         {SelfTestKind::Short, SelfTestKind::Extended, SelfTestKind::Abort}) {
        const nvme_admin_cmd test = DeviceSelfTestCommand(*NvmeSelfTestCode(kind));
        EXPECT_EQ(test.opcode, 0x14);
        EXPECT_EQ(test.nsid, 0xFFFFFFFFu);
        EXPECT_EQ(test.cdw10, kind == SelfTestKind::Abort ? 0xFu : static_cast<unsigned>(kind));
        EXPECT_EQ(test.addr, 0u);
        EXPECT_EQ(test.data_len, 0u);
        EXPECT_EQ(test.cdw11, 0u);
    }

    EXPECT_EQ(NvmeStatusText(0x4002), "controller status type 0x0, code 0x02");
    EXPECT_EQ(NvmeStatusText(0x0109), "controller status type 0x1, code 0x09");
}

} // namespace
} // namespace tovalin
