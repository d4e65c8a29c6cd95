// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The records of the Windows storage requests beyond the S.M.A.R.T. ones of the drive layer:
// ATA pass-through, the storage property queries (the device descriptor and NVMe protocol
// data) and the disk geometry. Built and read byte by byte at the offsets of the 64-bit
// Windows layouts, which storage_requests.cpp checks against the system headers.

#include "drive/ata_registers.h"
#include "drive/control_codes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tovalin {

inline constexpr std::uint32_t kFileDeviceController = 0x4;   // IOCTL_SCSI_BASE
inline constexpr std::uint32_t kFileDeviceMassStorage = 0x2D; // IOCTL_STORAGE_BASE
inline constexpr std::uint32_t kFileAnyAccess = 0;

inline constexpr std::uint32_t kIoctlAtaPassThrough =
    CtlCode(kFileDeviceController, 0x40B, kMethodBuffered, kFileReadWriteAccess);
inline constexpr std::uint32_t kIoctlStorageQueryProperty =
    CtlCode(kFileDeviceMassStorage, 0x500, kMethodBuffered, kFileAnyAccess);
inline constexpr std::uint32_t kIoctlDiskGetDriveGeometry =
    CtlCode(kFileDeviceDisk, 0x00, kMethodBuffered, kFileAnyAccess);
inline constexpr std::uint32_t kIoctlDiskGetDriveGeometryEx =
    CtlCode(kFileDeviceDisk, 0x28, kMethodBuffered, kFileAnyAccess);
static_assert(kIoctlAtaPassThrough == 0x4D02C);
static_assert(kIoctlStorageQueryProperty == 0x2D1400);
static_assert(kIoctlDiskGetDriveGeometry == 0x70000);
static_assert(kIoctlDiskGetDriveGeometryEx == 0x700A0);

// ATA_PASS_THROUGH_EX followed by the data it moves, in one buffer that goes out and comes back.
inline constexpr std::size_t kAtaPassThroughSize = 48;
inline constexpr std::uint32_t kAtaPassThroughTimeoutSeconds = 15;
std::vector<std::uint8_t> AtaPassThroughRequest(const AtaRequest& request, std::size_t dataLength);
// The registers the device answered with (CurrentTaskFile of the returned record).
AtaRegisters AtaPassThroughRegisters(std::span<const std::uint8_t> answer);

// STORAGE_PROPERTY_QUERY for the device descriptor (STORAGE_DEVICE_DESCRIPTOR).
std::vector<std::uint8_t> DeviceDescriptorQuery();
inline constexpr std::size_t kDeviceDescriptorAnswerSize = 1024;
inline constexpr std::uint32_t kBusTypeNvme = 0x11;
struct DeviceDescriptor {
    std::uint32_t busType = 0;
    // The vendor and product texts, blanks trimmed; empty when the device gives none.
    std::string vendor;
    std::string product;
};
std::optional<DeviceDescriptor> ParseDeviceDescriptor(std::span<const std::uint8_t> answer);

// The NVMe data a storage property query returns: Identify Controller data, asked of the
// adapter, or a log page of the controller for all namespaces, asked of the device.
enum class NvmeQueryKind { IdentifyController, LogPage };
inline constexpr std::size_t kProtocolQueryHeadSize = 48;
std::vector<std::uint8_t> NvmeProtocolQuery(NvmeQueryKind kind, std::uint32_t logId,
                                            std::size_t dataLength);
// The data of a STORAGE_PROTOCOL_DATA_DESCRIPTOR answer when it holds `dataLength` bytes of it.
std::optional<std::span<const std::uint8_t>> NvmeProtocolData(std::span<const std::uint8_t> answer,
                                                              std::size_t dataLength);

// DISK_GEOMETRY_EX is DISK_GEOMETRY (24 bytes) and then the size in bytes.
inline constexpr std::size_t kDiskGeometrySize = 24;
inline constexpr std::size_t kDiskGeometryExDiskSize = 24;

} // namespace tovalin
