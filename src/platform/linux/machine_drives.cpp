// SPDX-License-Identifier: GPL-3.0-or-later
#include "machine_drives.h"

#include "helper_door.h"
#include "kernel_disk_size.h"
#include "linux_disk_size.h"
#include "linux_drive_io.h"
#include "linux_drive_models.h"
#include "linux_self_test_starter.h"
#include "whole_disk_count.h"
#include "xdg_autostart.h"

#include <unistd.h>

namespace tovalin {

namespace {

// The drives reached through tovalin-helper: the process itself never holds the rights.
// Model texts come from udev and sysfs, which need none; only their last fallback, the
// drive's own IDENTIFY data, goes through the helper.
struct DrivesThroughHelper {
    DrivesThroughHelper(std::vector<std::string> command, HelperProcess::EndReport reportEnd)
        : process(std::move(command), kFirstAnswerTime, kAnswerTime, std::move(reportEnd))
    {
    }
    // The first answer waits for the user's authentication too.
    static constexpr std::chrono::minutes kFirstAnswerTime{5};
    static constexpr std::chrono::seconds kAnswerTime{30};

    HelperProcess process;
    std::shared_ptr<HelperDoor> door = std::make_shared<HelperDoor>(process);
    LinuxDriveIo drives{door}; // kinds and numbers from sysfs, which needs no rights
    KernelDiskSizes disks{*door};
    LinuxDriveModels models{drives};
};

// The self-test helper and the link to it, which live as long as the starter does.
struct SelfTestsThroughHelper {
    SelfTestsThroughHelper(std::vector<std::string> command, HelperProcess::EndReport reportEnd)
        : process(std::move(command), DrivesThroughHelper::kFirstAnswerTime,
                  DrivesThroughHelper::kAnswerTime, std::move(reportEnd))
    {
    }
    HelperProcess process;
    LinuxSelfTestStarter tests{std::make_shared<HelperDoor>(process)};
};

} // namespace

std::filesystem::path HelperLaunch::HelperProgram()
{
    const std::filesystem::path program = RunningProgram();
    const std::filesystem::path installed =
        program.parent_path() / ".." / "libexec" / "tovalin" / "tovalin-helper";
    std::error_code error;
    return std::filesystem::exists(installed, error)
               ? std::filesystem::weakly_canonical(installed, error)
               : program.parent_path() / "tovalin-helper";
}

DriveSources MachineDrives(DriveRoute route, const HelperLaunch& launch,
                           HelperProcess::EndReport reportEnd)
{
    auto count = std::make_shared<WholeDiskCount>();
    if (route == DriveRoute::Automatic && ::geteuid() == 0) {
        auto drives = std::make_shared<LinuxDriveIo>();
        return {drives, std::make_shared<LinuxDriveModels>(*drives),
                std::make_shared<LinuxDiskOpener>(), count};
    }
    auto helper = std::make_shared<DrivesThroughHelper>(
        std::vector<std::string>{launch.launcher.string(), launch.helper.string(), "read"},
        std::move(reportEnd));
    // Each part shares the whole, so none outlives what it refers to.
    return {std::shared_ptr<DriveIo>(helper, &helper->drives),
            std::shared_ptr<DriveModelLookup>(helper, &helper->models),
            std::shared_ptr<DiskOpener>(helper, &helper->disks), count};
}

std::shared_ptr<SelfTestStarter> MachineSelfTests(DriveRoute route, const HelperLaunch& launch,
                                                  HelperProcess::EndReport reportEnd)
{
    if (route == DriveRoute::Automatic && ::geteuid() == 0) {
        return std::make_shared<LinuxSelfTestStarter>();
    }
    auto helper = std::make_shared<SelfTestsThroughHelper>(
        std::vector<std::string>{launch.launcher.string(), launch.helper.string(), "self-test"},
        std::move(reportEnd));
    return std::shared_ptr<SelfTestStarter>(helper, &helper->tests);
}

} // namespace tovalin
