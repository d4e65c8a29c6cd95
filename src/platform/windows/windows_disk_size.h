// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The size probe's four operations on Windows: the extended and the classic disk geometry
// requests, a seek and a 512-byte read on "\\.\PhysicalDriveN".

#include "drive/disk_size_io.h"
#include "win32_drive_api.h"

namespace tovalin {

class WindowsDiskSize final : public DiskSizeIo {
public:
    explicit WindowsDiskSize(std::unique_ptr<Win32Device> device) : m_device(std::move(device)) {}

    std::optional<std::int64_t> extendedGeometrySize() override;
    std::optional<DiskGeometry> classicGeometry() override;
    bool seek(std::int64_t offset) override;
    std::optional<std::size_t> read(std::span<std::uint8_t, kProbeReadSize> buffer) override;

private:
    std::unique_ptr<Win32Device> m_device;
};

class WindowsDiskOpener final : public DiskOpener {
public:
    explicit WindowsDiskOpener(Win32DriveApi& api) : m_api(api) {}
    std::unique_ptr<DiskSizeIo> openDisk(int driveNumber) override;

private:
    Win32DriveApi& m_api;
};

} // namespace tovalin
