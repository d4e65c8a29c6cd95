// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The four operations the size probe needs on an open drive, and the way to open one.
// Linux answers them with BLKGETSIZE64, HDIO_GETGEO, lseek and read.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace tovalin {

// The classic geometry, with the widths the Windows disk driver gives it.
struct DiskGeometry {
    std::int64_t Cylinders = 0;
    std::uint32_t TracksPerCylinder = 0;
    std::uint32_t SectorsPerTrack = 0;
    std::uint32_t BytesPerSector = 0;
};

inline constexpr std::size_t kProbeReadSize = 512;

class DiskSizeIo {
public:
    virtual ~DiskSizeIo() = default;

    // The size in bytes from the extended geometry; nothing when the request fails.
    virtual std::optional<std::int64_t> extendedGeometrySize() = 0;
    // The classic geometry; nothing when the request fails.
    virtual std::optional<DiskGeometry> classicGeometry() = 0;
    // Moves to a byte offset from the start of the drive; false when the seek fails.
    virtual bool seek(std::int64_t offset) = 0;
    // Reads 512 bytes at the current position: the number of bytes the read transferred,
    // or nothing when it failed.
    virtual std::optional<std::size_t> read(std::span<std::uint8_t, kProbeReadSize> buffer) = 0;
};

class DiskOpener {
public:
    virtual ~DiskOpener() = default;
    // Opens physical drive `driveNumber` for the size probe; null when it cannot be opened.
    virtual std::unique_ptr<DiskSizeIo> openDisk(int driveNumber) = 0;
};

} // namespace tovalin
