// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage_requests.h"

#include "drive/byte_reader.h"
#include "drive/byte_writer.h"

#include <cstddef>
#include <windows.h>

// After <windows.h>, whose types they use.
#include <ntddscsi.h>
#include <winioctl.h>

namespace tovalin {

// The offsets below are those of the system's own records.
static_assert(sizeof(ATA_PASS_THROUGH_EX) == kAtaPassThroughSize);
static_assert(offsetof(ATA_PASS_THROUGH_EX, DataTransferLength) == 8);
static_assert(offsetof(ATA_PASS_THROUGH_EX, DataBufferOffset) == 24);
// The request's registers are written here, and the device's answer is read from the same bytes.
static_assert(offsetof(ATA_PASS_THROUGH_EX, CurrentTaskFile) == 40);
static_assert(offsetof(STORAGE_PROPERTY_QUERY, AdditionalParameters) == 8);
static_assert(sizeof(STORAGE_PROTOCOL_SPECIFIC_DATA) == 40);
// Version and size take 8 bytes and the protocol data record 40, which makes the 48 that
// NvmeProtocolData requires at least.
static_assert(sizeof(STORAGE_PROTOCOL_DATA_DESCRIPTOR) == kProtocolQueryHeadSize);
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, VendorIdOffset) == 12);
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, ProductIdOffset) == 16);
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, BusType) == 28);
static_assert(BusTypeNvme == kBusTypeNvme);
static_assert(sizeof(DISK_GEOMETRY) == kDiskGeometrySize);
static_assert(offsetof(DISK_GEOMETRY_EX, DiskSize) == kDiskGeometryExDiskSize);
static_assert(kIoctlAtaPassThrough == IOCTL_ATA_PASS_THROUGH);
static_assert(kIoctlStorageQueryProperty == IOCTL_STORAGE_QUERY_PROPERTY);
static_assert(kIoctlDiskGetDriveGeometryEx == IOCTL_DISK_GET_DRIVE_GEOMETRY_EX);

namespace {

constexpr std::uint16_t kAtaFlagsDrdyRequired = 0x01;
constexpr std::uint16_t kAtaFlagsDataIn = 0x02;

constexpr std::uint32_t kStorageDeviceProperty = 0;
constexpr std::uint32_t kStorageAdapterProtocolSpecificProperty = 49;
constexpr std::uint32_t kStorageDeviceProtocolSpecificProperty = 50;
constexpr std::uint32_t kPropertyStandardQuery = 0;
constexpr std::uint32_t kProtocolTypeNvme = 3;
constexpr std::uint32_t kNvmeDataTypeIdentify = 1;
constexpr std::uint32_t kNvmeDataTypeLogPage = 2;
constexpr std::uint32_t kNvmeIdentifyCnsController = 1;
constexpr std::size_t kProtocolSpecificDataSize = 40;
static_assert(kStorageAdapterProtocolSpecificProperty == StorageAdapterProtocolSpecificProperty);
static_assert(kStorageDeviceProtocolSpecificProperty == StorageDeviceProtocolSpecificProperty);
static_assert(kProtocolTypeNvme == ProtocolTypeNvme);
static_assert(kNvmeDataTypeLogPage == NVMeDataTypeLogPage);

// A text at an offset of the descriptor: up to its terminating zero, blanks trimmed.
std::string DescriptorText(std::span<const std::uint8_t> answer, std::uint32_t offset)
{
    std::string text;
    // Offset 0 means that there is no text. The bound on the answer's size ends a text that lacks
    // its zero and gives an empty one for an offset past the end.
    for (std::size_t i = offset; offset != 0 && i < answer.size() && answer[i] != 0; ++i) {
        text.push_back(static_cast<char>(answer[i]));
    }
    // A text of blanks alone becomes empty. In "  AB " the first non-blank is at 2 and the last at
    // 3, so 3 - 2 + 1 = 2 characters are kept.
    const auto first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string()
                                      : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

} // namespace

// The buffer starts out zeroed, so the fields not written here and the data area go out as zeros.
// For 512 bytes of data it is 48 + 512 = 560 bytes long, with 512 as the transfer length and 48 as
// the data offset.
std::vector<std::uint8_t> AtaPassThroughRequest(const AtaRequest& request, std::size_t dataLength)
{
    std::vector<std::uint8_t> buffer(kAtaPassThroughSize + dataLength);
    ByteWriter out(buffer);
    const bool dataIn = request.transfer == AtaTransfer::DataIn;
    out.u16(0, kAtaPassThroughSize);
    out.u16(2, static_cast<std::uint16_t>(kAtaFlagsDrdyRequired | (dataIn ? kAtaFlagsDataIn : 0)));
    out.u32(8, static_cast<std::uint32_t>(dataLength));
    out.u32(12, kAtaPassThroughTimeoutSeconds);
    out.u32(24, dataLength == 0 ? 0 : kAtaPassThroughSize);
    const AtaTaskFile& r = request.registers;
    // The order is that of the system's task file bytes and must not change; the eighth byte is
    // reserved.
    const std::uint8_t taskFile[8] = {r.features, r.count,  r.lbaLow,  r.lbaMid,
                                      r.lbaHigh,  r.device, r.command, 0};
    for (std::size_t i = 0; i < 8; ++i) {
        out.u8(40 + i, taskFile[i]);
    }
    return buffer;
}

// After the call the same bytes hold the device's output, with the error register in place of the
// features and the status in place of the command. An answer shorter than the record gives default
// registers instead of being read past its end.
AtaRegisters AtaPassThroughRegisters(std::span<const std::uint8_t> answer)
{
    if (answer.size() < kAtaPassThroughSize) {
        return {};
    }
    const ByteReader in(answer);
    return {in.u8(40), in.u8(41), in.u8(42), in.u8(43), in.u8(44), in.u8(45), in.u8(46)};
}

std::vector<std::uint8_t> DeviceDescriptorQuery()
{
    std::vector<std::uint8_t> query(sizeof(STORAGE_PROPERTY_QUERY));
    ByteWriter out(query);
    out.u32(0, kStorageDeviceProperty);
    out.u32(4, kPropertyStandardQuery);
    return query;
}

std::optional<DeviceDescriptor> ParseDeviceDescriptor(std::span<const std::uint8_t> answer)
{
    // The bus type at bytes 28 to 31 is the last fixed field read, hence 32. The texts may lie
    // beyond that, and DescriptorText checks their offsets itself.
    if (answer.size() < 32) {
        return std::nullopt;
    }
    const ByteReader in(answer);
    return DeviceDescriptor{in.u32(28), DescriptorText(answer, in.u32(12)),
                            DescriptorText(answer, in.u32(16))};
}

// The head is the query's first 8 bytes and the 40-byte protocol record. `dataLength` more bytes
// follow, so a buffer of this size also has room for the answer.
std::vector<std::uint8_t> NvmeProtocolQuery(NvmeQueryKind kind, std::uint32_t logId,
                                            std::size_t dataLength)
{
    std::vector<std::uint8_t> query(kProtocolQueryHeadSize + dataLength);
    ByteWriter out(query);
    const bool identify = kind == NvmeQueryKind::IdentifyController;
    out.u32(0, identify ? kStorageAdapterProtocolSpecificProperty
                        : kStorageDeviceProtocolSpecificProperty);
    out.u32(4, kPropertyStandardQuery);
    // STORAGE_PROTOCOL_SPECIFIC_DATA in place of the query's additional parameters; the log is
    // read from its start (sub-values 0), and the data follows the record.
    out.u32(8, kProtocolTypeNvme);
    out.u32(12, identify ? kNvmeDataTypeIdentify : kNvmeDataTypeLogPage);
    // For Identify this field selects the controller's structure, and `logId` is ignored.
    out.u32(16, identify ? kNvmeIdentifyCnsController : logId);
    // The offset counts from the record's start at byte 8, so the data begins at 8 + 40 = 48,
    // right behind the head.
    out.u32(24, kProtocolSpecificDataSize);
    out.u32(28, static_cast<std::uint32_t>(dataLength));
    return query;
}

// The result is a view into `answer`, not a copy, so it is valid only as long as the caller keeps
// that buffer.
std::optional<std::span<const std::uint8_t>> NvmeProtocolData(std::span<const std::uint8_t> answer,
                                                              std::size_t dataLength)
{
    if (answer.size() < kProtocolQueryHeadSize) {
        return std::nullopt;
    }
    // STORAGE_PROTOCOL_DATA_DESCRIPTOR: version and size, then the protocol data record whose
    // offset counts from the record's own start (byte 8).
    const ByteReader in(answer);
    if (in.u32(0) != kProtocolQueryHeadSize || in.u32(4) != kProtocolQueryHeadSize) {
        return std::nullopt;
    }
    // The offset is widened before the addition, so that with a 64-bit size_t a huge value from
    // the answer cannot wrap round to a small one.
    const std::size_t offset = 8 + std::size_t{in.u32(8 + 16)};
    const std::size_t length = in.u32(8 + 20);
    // The offset is compared with the size before the subtraction, which is unsigned and would
    // wrap. With 560 bytes and offset 48, 512 remain: a `dataLength` of 512 passes and 513 does
    // not. A longer reported length is accepted, but only `dataLength` bytes are returned.
    if (length < dataLength || offset > answer.size() || answer.size() - offset < dataLength) {
        return std::nullopt;
    }
    return answer.subspan(offset, dataLength);
}

} // namespace tovalin
