// SPDX-License-Identifier: GPL-3.0-or-later
#include "sysfs_disk_activity.h"

#include "block_devices.h"
#include "sysfs_file.h"

#include <array>
#include <sstream>

namespace tovalin {

namespace {

// A bridge may say a spinning disk does not rotate (or not say): behind USB, a disk counts as
// rotating whatever its queue says.
bool behindUsb(const std::filesystem::path& device)
{
    // The entry under /sys/block is a link; resolved, it gives the path through the buses, where a
    // USB disk shows "/usb". A path that cannot be resolved counts as not USB.
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(device, error);
    return !error && real.string().find("/usb") != std::string::npos;
}

} // namespace

std::optional<std::uint64_t> CompletedIoFromStat(const std::string& text)
{
    std::istringstream fields(text);
    std::array<std::uint64_t, 17> values{};
    std::size_t count = 0;
    std::string field;
    while (count < values.size() && fields >> field) {
        // stoull alone would accept a minus sign or stop quietly at trailing letters, so anything
        // but digits is turned down first.
        if (field.empty() || field.find_first_not_of("0123456789") != std::string::npos) {
            return std::nullopt;
        }
        try {
            values[count++] = std::stoull(field);
        } catch (const std::out_of_range&) {
            return std::nullopt;
        }
    }
    if (count < 11) {
        return std::nullopt; // not a block device's stat
    }
    // Field numbers from 1: reads 1, writes 5, discards 12, flushes 16.
    std::uint64_t total = values[0] + values[4];
    // Newer kernels append fields in groups: four for discards make 15, two for flushes make 17.
    // With 100 reads, 50 writes, 7 discards and 3 flushes the total is 160, but 150 where the text
    // ends at 11 fields.
    if (count >= 15) {
        total += values[11];
    }
    if (count >= 17) {
        total += values[15];
    }
    return total;
}

SysfsDiskActivity::SysfsDiskActivity(std::filesystem::path sysBlock)
    : m_sysBlock(std::move(sysBlock))
{
}

// The number is turned into a name at each call, while the rotation is remembered by name. An
// unknown number gives an untouched sample, and an unreadable stat leaves just the I/O count
// unset.
DiskActivitySample SysfsDiskActivity::sample(int driveNumber)
{
    DiskActivitySample sample;
    const std::optional<std::string> name = DriveName(driveNumber, m_sysBlock);
    if (!name) {
        return sample;
    }
    const std::filesystem::path device = m_sysBlock / *name;
    if (const auto stat = ReadSysfsFile(device / "stat")) {
        sample.completedIo = CompletedIoFromStat(*stat);
    }
    sample.rotation = rotationOf(*name);
    return sample;
}

Rotation SysfsDiskActivity::rotationOf(const std::string& name)
{
    if (const auto known = m_rotation.find(name); known != m_rotation.end()) {
        return known->second;
    }
    const std::filesystem::path device = m_sysBlock / name;
    const auto rotational = ReadSysfsFile(device / "queue" / "rotational");
    Rotation rotation = Rotation::Unknown;
    // The name settles it for NVMe, before the USB test and even when the rotational file is
    // missing.
    if (IsNvmeNamespaceName(name)) {
        rotation = Rotation::NonRotating;
    } else if (behindUsb(device) || !rotational) {
        rotation = Rotation::Unknown;
    } else if (rotational->starts_with("0")) {
        rotation = Rotation::NonRotating;
    } else if (rotational->starts_with("1")) {
        rotation = Rotation::Rotating;
    }
    // An Unknown is kept too if the file could be read, as for a disk behind USB; without the file
    // the next sample looks again.
    if (rotational || IsNvmeNamespaceName(name)) {
        m_rotation[name] = rotation; // a disk still appearing may not say yet
    }
    return rotation;
}

} // namespace tovalin
