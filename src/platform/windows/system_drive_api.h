// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The seam of win32_drive_api.h on the real system.

#include "win32_drive_api.h"

#include <string>

namespace tovalin {

class SystemDriveApi final : public Win32DriveApi {
public:
    std::unique_ptr<Win32Device> openPhysicalDrive(int driveNumber, std::uint32_t& error) override;
};

// "\\.\PhysicalDrive0" for drive 0.
std::wstring PhysicalDrivePath(int driveNumber);

} // namespace tovalin
