// SPDX-License-Identifier: GPL-3.0-or-later
#include "metrics_command.h"

#include "platform/linux/block_devices.h"
#include "platform/linux/linux_drive_io.h"

#include <iostream>

namespace tovalin {

namespace {

// The device as `smartctl --scan-open` names it, which the smartmon script labels its series
// with, so that they go on where the script's left off: the controller of an NVMe namespace
// (/dev/nvme0 for nvme0n1), else the disk itself.
std::string ScannedDeviceName(const LinuxDriveIo& paths, int driveNumber)
{
    const auto name = DriveName(driveNumber);
    if (name && IsNvmeNamespaceName(*name)) {
        if (const auto controller = NvmeControllerName(*name)) {
            return "/dev/" + *controller;
        }
    }
    return paths.devicePath(driveNumber).value_or("").string();
}

int metricsOfMachine(const MetricsOptions& options, const DriveSources& sources)
{
    const LinuxDriveIo paths; // device paths need no rights
    const MetricsSource source{*sources.drives, *sources.models, *sources.count,
                               [&](int n) { return ScannedDeviceName(paths, n); }};
    return GiveOutMetrics(ReadListedDrives(source, std::cerr), options);
}

} // namespace

int RunMetrics(const MetricsOptions& options, const std::function<DriveSources()>& machine)
{
    return options.replayFolders.empty() ? metricsOfMachine(options, machine())
                                         : RunReplayMetrics(options);
}

} // namespace tovalin
