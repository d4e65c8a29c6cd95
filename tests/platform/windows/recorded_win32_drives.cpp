// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorded_win32_drives.h"

#include "drive/byte_reader.h"
#include "drive/byte_writer.h"
#include "drive/control_codes.h"
#include "drive/nvme_handle.h"
#include "drive/smart_driver.h"
#include "platform/windows/storage_requests.h"

#include <algorithm>
#include <cstring>
#include <windows.h>

namespace tovalin::testing {

namespace {

// One recorded drive as its disk driver answers for it: the S.M.A.R.T. records through the
// drive layer's own record adapter, the rest straight from the recording.
class RecordedWin32Device final : public Win32Device {
public:
    // The drives and the request list are held by reference and must outlive the device. The
    // traits are its own copy, so a later setTraits() reaches only devices opened after it.
    RecordedWin32Device(RecordedDriveIo& drives, int driveNumber, Win32DriverTraits traits,
                        std::vector<Win32Request>& requests)
        : m_drives(drives), m_driveNumber(driveNumber), m_traits(std::move(traits)),
          m_requests(requests)
    {
    }

    Win32Result control(std::uint32_t code, std::span<const std::uint8_t> input,
                        std::span<std::uint8_t> output) override
    {
        // Recorded before anything is decided, so refused and failing requests are in the list
        // too. The bytes are copied because the span belongs to the caller.
        m_requests.push_back({code, {input.begin(), input.end()}});
        // The device descriptor comes from the storage class driver, which always answers it.
        const bool descriptorQuery =
            code == kIoctlStorageQueryProperty && ByteReader(input).u32(0) == 0;
        // A forced failure wins over everything below, except for the descriptor query: failing
        // kIoctlStorageQueryProperty hits the NVMe queries while the bus type can still be read.
        if (const auto failing = m_traits.failing.find(code);
            failing != m_traits.failing.end() && !descriptorQuery) {
            return Win32Result::failure(failing->second);
        }
        const bool nvme = m_drives.driveKind(m_driveNumber) == DriveKind::Nvme;
        switch (code) {
        case SMART_GET_VERSION:
        case SMART_SEND_DRIVE_COMMAND:
        case SMART_RCV_DRIVE_DATA:
            // An NVMe drive refuses these codes whatever the traits say; an ATA drive does so only
            // when its driver is set to lack them.
            return nvme || !m_traits.smartRequests ? Win32Result::failure(ERROR_INVALID_FUNCTION)
                                                   : smartRequest(code, input, output);
        case kIoctlAtaPassThrough:
            return nvme ? Win32Result::failure(ERROR_INVALID_FUNCTION) : passThrough(input, output);
        case kIoctlStorageQueryProperty:
            // Both kinds of query share one control code. Property 0 asks for the descriptor; any
            // other property is taken as an NVMe protocol query.
            return descriptorQuery ? descriptor(nvme, output) : nvmeQuery(nvme, input, output);
        case kIoctlDiskGetDriveGeometryEx:
            if (!m_traits.geometrySize) {
                return Win32Result::failure(ERROR_INVALID_FUNCTION);
            }
            // The 64-bit size goes out as two halves, the low one first: 500107862016 is
            // 0x7470C06000, so 0x70C06000 is written here and 0x74 four bytes further on.
            ByteWriter(output).u32(kDiskGeometryExDiskSize,
                                   static_cast<std::uint32_t>(*m_traits.geometrySize));
            ByteWriter(output).u32(kDiskGeometryExDiskSize + 4,
                                   static_cast<std::uint32_t>(*m_traits.geometrySize >> 32));
            return Win32Result::success(kDiskGeometryExDiskSize + 8);
        default:
            return Win32Result::failure(ERROR_INVALID_FUNCTION);
        }
    }

    // Sector access is not played back: seek and read fail for every drive, whatever the position
    // or length.
    Win32Result seek(std::int64_t) override { return Win32Result::failure(ERROR_SEEK); }
    Win32Result read(std::span<std::uint8_t>) override
    {
        return Win32Result::failure(ERROR_READ_FAULT);
    }

private:
    // Opens a new handle for each request and drops the status. Callers use the handle at once, so
    // control() turns NVMe drives away before they get here.
    std::unique_ptr<DriveHandle> openAta()
    {
        IoStatus status;
        return m_drives.open(m_driveNumber, status);
    }

    Win32Result smartRequest(std::uint32_t code, std::span<const std::uint8_t> input,
                             std::span<std::uint8_t> output)
    {
        const auto handle = openAta();
        SmartDriver driver(*handle);
        // The version query needs no input, so it is answered before the length check that the two
        // command codes have to pass.
        if (code == SMART_GET_VERSION) {
            const auto version = driver.getVersion().toBytes();
            std::copy(version.begin(), version.end(), output.begin());
            return Win32Result::success(version.size());
        }
        // The exact length is required: first<>() below takes that many bytes without a check of
        // its own.
        if (input.size() != SENDCMDINPARAMS::kPassedLength) {
            return Win32Result::failure(ERROR_INVALID_PARAMETER);
        }
        const IoStatus status =
            driver.sendCommand(code, input.first<SENDCMDINPARAMS::kPassedLength>(), output);
        // A driver that tells a failed command in its status bytes still completes the request.
        if (!status.ok && SENDCMDOUTPARAMS::fromBytes(output).DriverStatus.bDriverError == 0) {
            return Win32Result::failure(ERROR_IO_DEVICE);
        }
        // The whole output buffer is reported as filled, also when its status bytes tell of a
        // failed command.
        return Win32Result::success(static_cast<std::uint32_t>(output.size()));
    }

    // The input starts with an ATA_PASS_THROUGH_EX in its 64-bit layout: flags at 2, data length
    // at 8, the current task file at 40. The output must have room for that header and `length`
    // bytes of data behind it.
    Win32Result passThrough(std::span<const std::uint8_t> input, std::span<std::uint8_t> output)
    {
        const ByteReader in(input);
        const std::size_t length = in.u32(8);
        AtaRequest request;
        // Seven of the task file's eight bytes, in register order from features to command; the
        // eighth is reserved.
        request.registers = {in.u8(40), in.u8(41), in.u8(42), in.u8(43),
                             in.u8(44), in.u8(45), in.u8(46)};
        // Bit 0x02 is ATA_FLAGS_DATA_IN. A request without it is run as one that moves no data.
        request.transfer = (in.u16(2) & 0x02) != 0 ? AtaTransfer::DataIn : AtaTransfer::None;
        // The reply begins as a copy of the request, and only the task file is replaced later.
        // Copying comes before the command, so an input that carries a data area cannot overwrite
        // the data just read.
        std::copy(input.begin(), input.end(), output.begin());
        const auto handle = openAta();
        const AtaReply reply =
            handle->execute(request, output.subspan(kAtaPassThroughSize, length));
        // A refused command fails the request only when there are no registers to show for it.
        // With registers the request succeeds and the caller has to look at the status byte.
        if (!reply.status.ok && !reply.registers) {
            return Win32Result::failure(ERROR_IO_DEVICE);
        }
        // The port driver hands back the registers (ready, when the recording kept none), with
        // ERR in the status when the device refused the command.
        const AtaRegisters r = reply.registers.value_or(AtaRegisters{.status = 0x50});
        // A refusal recorded with status 0x50 is handed back as 0x51.
        const std::uint8_t status = reply.status.ok ? r.status : (r.status | 0x01);
        // Same slots as in the request, with the error register in place of features and the
        // status in place of the command.
        const std::uint8_t answered[8] = {r.error,   r.count,  r.lbaLow, r.lbaMid,
                                          r.lbaHigh, r.device, status,   0};
        std::copy(std::begin(answered), std::end(answered), output.begin() + 40);
        return Win32Result::success(static_cast<std::uint32_t>(output.size()));
    }

    // Fills in only the fields set here; the others keep what the caller's buffer held. The
    // product text starts at 36 and takes 17 bytes with its null, so 53 bytes are reported and the
    // buffer must hold at least that many.
    Win32Result descriptor(bool nvme, std::span<std::uint8_t> output)
    {
        ByteWriter out(output);
        out.u32(0, 40);
        out.u32(4, 40);
        out.u32(16, 36);                         // ProductIdOffset
        out.u32(28, nvme ? kBusTypeNvme : 0x0B); // NVMe, or SATA
        const char product[] = "RECORDED DRIVE  ";
        std::memcpy(output.data() + 36, product, sizeof product);
        return Win32Result::success(36 + sizeof product);
    }

    Win32Result nvmeQuery(bool nvme, std::span<const std::uint8_t> input,
                          std::span<std::uint8_t> output)
    {
        if (!nvme) {
            return Win32Result::failure(ERROR_NOT_SUPPORTED);
        }
        const ByteReader in(input);
        // Data type 1 is an identify query. Every other type is treated as a log page, with
        // `value` as the page number.
        const bool identify = in.u32(12) == 1;
        const std::uint32_t value = in.u32(16);
        const std::size_t length = in.u32(28);
        IoStatus status;
        const auto handle = m_drives.openNvme(m_driveNumber, status);
        std::span<std::uint8_t> data = output.subspan(kProtocolQueryHeadSize, length);
        // Identify and the S.M.A.R.T. log are read into spans of fixed size, so their length must
        // match exactly. The error log takes whatever length was asked for.
        if (identify && length == kNvmeIdentifySize) {
            status = handle->identifyController(data.first<kNvmeIdentifySize>());
        } else if (!identify && value == 0x02 && length == kNvmeSmartLogSize) {
            status = handle->readSmartLog(data.first<kNvmeSmartLogSize>());
        } else if (!identify && value == 0x01) {
            status = handle->readErrorLog(data);
        } else {
            return Win32Result::failure(ERROR_INVALID_PARAMETER);
        }
        if (!status.ok) {
            return Win32Result::failure(ERROR_IO_DEVICE);
        }
        // STORAGE_PROTOCOL_DATA_DESCRIPTOR: the query's protocol record comes back in place.
        ByteWriter out(output);
        out.u32(0, kProtocolQueryHeadSize);
        out.u32(4, kProtocolQueryHeadSize);
        // The record sits at offset 8 in both the query and the answer, behind two 32-bit fields,
        // so it can be copied without moving it.
        std::copy(input.begin() + 8, input.begin() + kProtocolQueryHeadSize, output.begin() + 8);
        return Win32Result::success(static_cast<std::uint32_t>(kProtocolQueryHeadSize + length));
    }

    RecordedDriveIo& m_drives;
    int m_driveNumber;
    Win32DriverTraits m_traits;
    // Owned by the RecordedWin32Drives that opened this device and shared by all its devices,
    // which keeps requests to different drives in one order.
    std::vector<Win32Request>& m_requests;
};

} // namespace

std::unique_ptr<Win32Device> RecordedWin32Drives::openPhysicalDrive(int driveNumber,
                                                                    std::uint32_t& error)
{
    // Looked up before the recording, so a drive that exists can be made to fail and a missing one
    // can give another error than "not found".
    if (const auto refused = m_openErrors.find(driveNumber); refused != m_openErrors.end()) {
        error = refused->second;
        return nullptr;
    }
    IoStatus status;
    // Opened only to learn whether the drive exists, as ATA first and then as NVMe; both handles
    // are dropped at once.
    if (!m_drives.open(driveNumber, status) && !m_drives.openNvme(driveNumber, status)) {
        error = ERROR_FILE_NOT_FOUND;
        return nullptr;
    }
    // Indexing the map gives a drive without set traits the default ones.
    return std::make_unique<RecordedWin32Device>(m_drives, driveNumber, m_traits[driveNumber],
                                                 m_requests);
}

} // namespace tovalin::testing
