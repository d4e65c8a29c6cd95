// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The records exchanged with the disk driver's S.M.A.R.T. interface. They are the
// driver's own byte layouts; the structs hold the fields, and toBytes()/fromBytes()
// move them to and from the exact wire offsets, so nothing depends on compiler packing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tovalin {

inline constexpr std::size_t kSectorSize = 512;

// Every output buffer: 16-byte head, one 512-byte sector, one spare byte.
inline constexpr std::size_t kSendCmdOutHeadSize = 16;
inline constexpr std::size_t IdentifyBufferSize = 529;
inline constexpr std::size_t AttributeBufferSize = 529;
inline constexpr std::size_t ThresholdBufferSize = 529;
static_assert(IdentifyBufferSize == kSendCmdOutHeadSize + kSectorSize + 1);

using OutputBuffer = std::array<std::uint8_t, IdentifyBufferSize>;
using Sector = std::array<std::uint8_t, kSectorSize>;

struct GETVERSIONOUTPARAMS {
    static constexpr std::size_t kSize = 24;

    std::uint8_t bVersion = 0;
    std::uint8_t bRevision = 0;
    std::uint8_t bReserved = 0;
    std::uint8_t bIDEDeviceMap = 0;
    std::uint32_t fCapabilities = 0;
    std::array<std::uint32_t, 4> dwReserved{};

    static GETVERSIONOUTPARAMS fromBytes(std::span<const std::uint8_t> bytes);
    std::array<std::uint8_t, kSize> toBytes() const;
};
static_assert(sizeof(GETVERSIONOUTPARAMS) == GETVERSIONOUTPARAMS::kSize);

struct IDEREGS {
    static constexpr std::size_t kSize = 8;

    std::uint8_t bFeaturesReg = 0;
    std::uint8_t bSectorCountReg = 0;
    std::uint8_t bSectorNumberReg = 0;
    std::uint8_t bCylLowReg = 0;
    std::uint8_t bCylHighReg = 0;
    std::uint8_t bDriveHeadReg = 0;
    std::uint8_t bCommandReg = 0;
    std::uint8_t bReserved = 0;
};
static_assert(sizeof(IDEREGS) == IDEREGS::kSize);

struct SENDCMDINPARAMS {
    static constexpr std::size_t kSize = 33;
    // The record goes to the driver without its one-byte data area.
    static constexpr std::size_t kPassedLength = 32;

    std::uint32_t cBufferSize = 0;
    IDEREGS irDriveRegs;
    std::uint8_t bDriveNumber = 0;
    std::array<std::uint8_t, 3> bReserved{};
    std::array<std::uint32_t, 4> dwReserved{};
    std::uint8_t bBuffer = 0;

    static SENDCMDINPARAMS fromBytes(std::span<const std::uint8_t> bytes);
    std::array<std::uint8_t, kSize> toBytes() const;
};

struct DRIVERSTATUS {
    static constexpr std::size_t kSize = 12;

    std::uint8_t bDriverError = 0;
    std::uint8_t bIDEStatus = 0;
    std::array<std::uint8_t, 2> bReserved{};
    std::array<std::uint32_t, 2> dwReserved{};
};
static_assert(sizeof(DRIVERSTATUS) == DRIVERSTATUS::kSize);

// The head of SENDCMDOUTPARAMS; the sector follows it at byte 16.
struct SENDCMDOUTPARAMS {
    static constexpr std::size_t kHeadSize = kSendCmdOutHeadSize;

    std::uint32_t cBufferSize = 0;
    DRIVERSTATUS DriverStatus;

    static SENDCMDOUTPARAMS fromBytes(std::span<const std::uint8_t> buffer);
    void writeHead(std::span<std::uint8_t> buffer) const;
};
static_assert(sizeof(std::uint32_t) + DRIVERSTATUS::kSize == SENDCMDOUTPARAMS::kHeadSize);

// Byte offsets of the SENDCMDINPARAMS fields on the wire.
namespace SendCmdInOffsets {
inline constexpr std::size_t cBufferSize = 0;
inline constexpr std::size_t irDriveRegs = 4;
inline constexpr std::size_t bDriveNumber = irDriveRegs + IDEREGS::kSize;
inline constexpr std::size_t bReserved = bDriveNumber + 1;
inline constexpr std::size_t dwReserved = bReserved + 3;
inline constexpr std::size_t bBuffer = dwReserved + 4 * 4;
static_assert(bBuffer + 1 == SENDCMDINPARAMS::kSize);
static_assert(bBuffer == SENDCMDINPARAMS::kPassedLength);
} // namespace SendCmdInOffsets

// The device map of GETVERSIONOUTPARAMS: bit d = device d present, bit d + 4 = it is ATAPI.
inline constexpr int kMaxDevicesPerHandle = 4;
constexpr bool DevicePresent(std::uint8_t deviceMap, int device)
{
    return (deviceMap >> device) & 1;
}
constexpr bool DeviceIsAtapi(std::uint8_t deviceMap, int device)
{
    return (deviceMap >> (device + 4)) & 1;
}

} // namespace tovalin
