// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows_disk_size.h"

#include "drive/byte_reader.h"
#include "storage_requests.h"

#include <array>

namespace tovalin {

namespace {

// The work buffer of both geometry requests.
constexpr std::size_t kGeometryAnswerSize = 1024;

} // namespace

// Takes the disk's size in bytes from one 64-bit field of the extended geometry answer.
std::optional<std::int64_t> WindowsDiskSize::extendedGeometrySize()
{
    std::array<std::uint8_t, kGeometryAnswerSize> answer{};
    const Win32Result result = m_device->control(kIoctlDiskGetDriveGeometryEx, {}, answer);
    // The answer must reach the end of the 8-byte field. In a shorter one the rest would still be
    // the array's zeros and pass for a real size.
    if (!result.ok || result.bytesReturned < kDiskGeometryExDiskSize + 8) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(ByteReader(answer).unsignedNumber(kDiskGeometryExDiskSize, 8));
}

std::optional<DiskGeometry> WindowsDiskSize::classicGeometry()
{
    std::array<std::uint8_t, kGeometryAnswerSize> answer{};
    const Win32Result result = m_device->control(kIoctlDiskGetDriveGeometry, {}, answer);
    if (!result.ok || result.bytesReturned < kDiskGeometrySize) {
        return std::nullopt;
    }
    // DISK_GEOMETRY: Cylinders, MediaType, then the three 32-bit factors.
    const ByteReader in(answer);
    // Cylinders fill bytes 0 to 7 and MediaType 8 to 11, which is skipped. Tracks per cylinder,
    // sectors per track and bytes per sector follow from 12.
    return DiskGeometry{static_cast<std::int64_t>(in.unsignedNumber(0, 8)), in.u32(12), in.u32(16),
                        in.u32(20)};
}

bool WindowsDiskSize::seek(std::int64_t offset)
{
    return m_device->seek(offset).ok;
}

// Reads at the position the last seek set. A short read is no failure: the count may be below
// kProbeReadSize, and only a failed call gives nothing.
std::optional<std::size_t> WindowsDiskSize::read(std::span<std::uint8_t, kProbeReadSize> buffer)
{
    const Win32Result result = m_device->read(buffer);
    if (!result.ok) {
        return std::nullopt;
    }
    return result.bytesReturned;
}

std::unique_ptr<DiskSizeIo> WindowsDiskOpener::openDisk(int driveNumber)
{
    std::uint32_t error = 0;
    // A negative number never reaches the API. The error code is dropped, so the caller learns
    // only that the disk did not open.
    auto device = driveNumber < 0 ? nullptr : m_api.openPhysicalDrive(driveNumber, error);
    return device ? std::make_unique<WindowsDiskSize>(std::move(device)) : nullptr;
}

} // namespace tovalin
