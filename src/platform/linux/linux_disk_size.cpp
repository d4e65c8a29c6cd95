// SPDX-License-Identifier: GPL-3.0-or-later
#include "linux_disk_size.h"

#include "block_devices.h"
#include "kernel_disk_size.h"
#include "unique_fd.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/hdreg.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tovalin {

namespace {

// Opens a drive's device node read-only and answers the size questions on that one descriptor.
// openDisk turns the drive number into a name found under m_sysBlock, opens the same name under
// m_devices and moves the descriptor into the returned object, which holds it from then on. seek
// and read share the descriptor's file offset, so a read starts where the last seek or read left
// it.
class BlockDeviceSize final : public DiskSizeIo {
public:
    explicit BlockDeviceSize(UniqueFd fd) : m_fd(std::move(fd)) {}

    std::optional<std::int64_t> extendedGeometrySize() override
    {
        return KernelDiskBytes(m_fd.get());
    }

    std::optional<DiskGeometry> classicGeometry() override
    {
        hd_geometry geometry{};
        if (::ioctl(m_fd.get(), HDIO_GETGEO, &geometry) != 0) {
            return std::nullopt;
        }
        int sectorSize = 512;
        // The geometry stands even when this query fails or gives no positive number; 512 then
        // takes its place.
        if (::ioctl(m_fd.get(), BLKSSZGET, &sectorSize) != 0 || sectorSize <= 0) {
            sectorSize = 512;
        }
        return DiskGeometry{geometry.cylinders, geometry.heads, geometry.sectors,
                            static_cast<std::uint32_t>(sectorSize)};
    }

    bool seek(std::int64_t offset) override
    {
        return ::lseek(m_fd.get(), static_cast<off_t>(offset), SEEK_SET) != -1;
    }

    std::optional<std::size_t> read(std::span<std::uint8_t, kProbeReadSize> buffer) override
    {
        // A short count, or 0 at the end of the device, is passed on as it is; only a negative
        // return becomes nothing.
        const ssize_t count = ::read(m_fd.get(), buffer.data(), buffer.size());
        if (count < 0) {
            return std::nullopt;
        }
        return static_cast<std::size_t>(count);
    }

private:
    UniqueFd m_fd;
};

} // namespace

LinuxDiskOpener::LinuxDiskOpener(std::filesystem::path sysBlock, std::filesystem::path devices)
    : m_sysBlock(std::move(sysBlock)), m_devices(std::move(devices))
{
}

std::unique_ptr<DiskSizeIo> LinuxDiskOpener::openDisk(int driveNumber)
{
    const auto name = DriveName(driveNumber, m_sysBlock);
    if (!name) {
        return nullptr;
    }
    UniqueFd fd(::open((m_devices / *name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) {
        return nullptr;
    }
    return std::make_unique<BlockDeviceSize>(std::move(fd));
}

} // namespace tovalin
