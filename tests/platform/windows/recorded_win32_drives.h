// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Recorded drives behind the Win32 seam: each physical drive answers the device-control
// requests a Windows disk driver answers (the S.M.A.R.T. requests, ATA pass-through, the
// storage property queries, the geometry, seek and read) from a recorded drive. Every request
// is kept, and single requests can be made to fail the way a driver fails them.

#include "drive/drive_io.h"
#include "platform/recorded/recorded_drive_io.h"
#include "platform/windows/win32_drive_api.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace tovalin::testing {

struct Win32Request {
    std::uint32_t code = 0;
    std::vector<std::uint8_t> input;
};

// How a recorded drive's driver behaves.
struct Win32DriverTraits {
    // False: SMART_GET_VERSION is refused (ERROR_INVALID_FUNCTION) and only ATA pass-through
    // reaches the drive, as with many newer drivers.
    bool smartRequests = true;
    // A control code the driver fails with this GetLastError() code (the device descriptor
    // query still answers).
    std::map<std::uint32_t, std::uint32_t> failing;
    // The size the extended geometry gives; nothing: the request fails.
    std::optional<std::int64_t> geometrySize = 500107862016;
};

class RecordedWin32Drives final : public Win32DriveApi {
public:
    // Drive N of the api is drive N of `drives`.
    explicit RecordedWin32Drives(RecordedDriveIo& drives) : m_drives(drives) {}

    void setTraits(int driveNumber, Win32DriverTraits traits) { m_traits[driveNumber] = traits; }
    // Opening the drive fails with `error`, whether or not `drives` has it.
    void setOpenError(int driveNumber, std::uint32_t error) { m_openErrors[driveNumber] = error; }

    // Every request sent to any drive, in order.
    const std::vector<Win32Request>& requests() const { return m_requests; }

    std::unique_ptr<Win32Device> openPhysicalDrive(int driveNumber, std::uint32_t& error) override;

private:
    RecordedDriveIo& m_drives;
    std::map<int, Win32DriverTraits> m_traits;
    std::map<int, std::uint32_t> m_openErrors;
    std::vector<Win32Request> m_requests;
};

} // namespace tovalin::testing
