// SPDX-License-Identifier: GPL-3.0-or-later
#include "disk_size.h"

#include <array>

namespace tovalin {

std::int64_t GetDiskSize(DiskSizeIo& disk)
{
    if (const auto size = disk.extendedGeometrySize()) {
        return *size;
    }
    const auto geometry = disk.classicGeometry();
    if (!geometry) {
        return 0;
    }
    // Unsigned 64-bit arithmetic: the products wrap instead of overflowing.
    std::uint64_t offset = static_cast<std::uint64_t>(geometry->Cylinders) *
                           geometry->TracksPerCylinder * geometry->SectorsPerTrack *
                           geometry->BytesPerSector;

    // The classic geometry rounds down to whole cylinders; the sectors past it still count.
    std::array<std::uint8_t, kProbeReadSize> buffer{};
    while (disk.seek(static_cast<std::int64_t>(offset))) {
        const auto transferred = disk.read(buffer);
        if (!transferred || *transferred == 0) {
            break;
        }
        // A read that ends inside the sector has reached the end of the device.
        offset += *transferred;
        if (*transferred < kProbeReadSize) {
            break;
        }
    }
    return static_cast<std::int64_t>(offset);
}

std::string GetDiskCapacityString(DiskOpener& opener, int driveNumber)
{
    std::int64_t size = 0;
    if (const auto disk = opener.openDisk(driveNumber)) {
        size = GetDiskSize(*disk);
    }
    // A size that wrapped below zero is no size at all.
    return std::to_string(size > 0 ? size / kBytesPerGibibyte : 0);
}

} // namespace tovalin
