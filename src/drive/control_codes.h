// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace tovalin {

// The Windows composition of a device-control code: device type, required access,
// function and transfer method packed into 32 bits.
constexpr std::uint32_t CtlCode(std::uint32_t deviceType, std::uint32_t function,
                                std::uint32_t method, std::uint32_t access)
{
    return (deviceType << 16) | (access << 14) | (function << 2) | method;
}

inline constexpr std::uint32_t kFileDeviceDisk = 0x7;
inline constexpr std::uint32_t kMethodBuffered = 0;
inline constexpr std::uint32_t kFileReadAccess = 1;
inline constexpr std::uint32_t kFileReadWriteAccess = 3;

// The three S.M.A.R.T. codes of the disk driver.
inline constexpr std::uint32_t SMART_GET_VERSION =
    CtlCode(kFileDeviceDisk, 0x20, kMethodBuffered, kFileReadAccess);
inline constexpr std::uint32_t SMART_SEND_DRIVE_COMMAND =
    CtlCode(kFileDeviceDisk, 0x21, kMethodBuffered, kFileReadWriteAccess);
inline constexpr std::uint32_t SMART_RCV_DRIVE_DATA =
    CtlCode(kFileDeviceDisk, 0x22, kMethodBuffered, kFileReadWriteAccess);

static_assert(SMART_GET_VERSION == 0x74080);
static_assert(SMART_SEND_DRIVE_COMMAND == 0x7C084);
static_assert(SMART_RCV_DRIVE_DATA == 0x7C088);

} // namespace tovalin
