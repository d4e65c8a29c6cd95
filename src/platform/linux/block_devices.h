// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Which block devices are physical drives, and which number each one has.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovalin {

// Whole disks only: sd*, hd*, vd* (virtio) and nvme*n* namespaces; never partitions,
// loop, ram, zram, device-mapper, md or optical drives.
bool IsWholeDiskName(std::string_view name);

// Whether a udev event of `action` ("add", "remove", "change"…) on block device `name` can
// change the list of drives: a whole disk the numbering counts came or went. A change event
// (new media, a partition table read again) leaves the list as it was.
bool IsWholeDiskEvent(std::string_view action, std::string_view name);

// An NVMe namespace (nvme0n1): a drive read with NVMe admin commands, not ATA commands.
bool IsNvmeNamespaceName(std::string_view name);

// The kernel name of the controller ("nvme0") that namespace `name` belongs to, from its
// sysfs device link; nothing when the link names no single controller (a namespace shared
// by several controllers hangs under its subsystem instead).
std::optional<std::string> NvmeControllerName(const std::string& name,
                                              const std::filesystem::path& sysBlock = "/sys/block");

// The drive order: by kind (hd, nvme, sd, vd), then by the rest of the name, where runs of
// digits compare as numbers and runs of letters by length first, so sdz comes before sdaa
// and nvme2n1 before nvme10n1.
bool DriveNameLess(std::string_view a, std::string_view b);

// The whole disks under a sysfs block folder, drive 0 first.
std::vector<std::string> ListWholeDisks(const std::filesystem::path& sysBlock = "/sys/block");

// The kernel name of drive `driveNumber` ("sda"), or nothing when there is no such drive.
std::optional<std::string> DriveName(int driveNumber,
                                     const std::filesystem::path& sysBlock = "/sys/block");

} // namespace tovalin
