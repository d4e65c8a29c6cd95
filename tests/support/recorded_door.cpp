// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorded_door.h"

#include "drive/nvme_handle.h"
#include "drive/scsi_handle.h"
#include "platform/linux/sat_cdb.h"

#include <algorithm>
#include <array>

namespace tovalin::testing {

namespace {

// Presents recorded drives as raw devices that take SCSI command blocks or NVMe admin commands.
// RecordedDoor::open() opens the recorded drive for the kind asked and wraps its handle. The ATA
// wrapper decodes the command block into registers, runs them and packs the resulting registers
// into sense data; the SCSI wrapper passes the block on as it is; the NVMe wrapper picks the
// matching read. A failure that never reached the device is reported in `sent`, apart from a
// status the device itself gave.
constexpr std::uint8_t kCheckCondition = 0x02;
constexpr std::uint8_t kSenseRecoveredError = 0x01;
constexpr std::uint8_t kSenseAbortedCommand = 0x0B;
constexpr std::uint8_t kPassThroughInformation = 0x1D; // ASCQ of ASC 00h

// Descriptor-format sense with an ATA Status Return descriptor holding `registers`.
std::size_t WriteAtaSense(std::uint8_t key, std::uint8_t ascq, const AtaRegisters& registers,
                          std::span<std::uint8_t> sense)
{
    // Eight header bytes, then one descriptor. The 14 in byte 7 counts what follows the header: 2
    // descriptor bytes and the 0x0C (12) they announce, so 8 + 14 = 22. The zeros before count and
    // the LBA registers are the high halves of 16-bit fields. LBA Mid lands in byte 17, LBA High
    // in 19 and status in 21.
    const std::array<std::uint8_t, 22> bytes = {0x72,
                                                key,
                                                0x00,
                                                ascq,
                                                0,
                                                0,
                                                0,
                                                14,
                                                0x09,
                                                0x0C,
                                                0x00,
                                                registers.error,
                                                0,
                                                registers.count,
                                                0,
                                                registers.lbaLow,
                                                0,
                                                registers.lbaMid,
                                                0,
                                                registers.lbaHigh,
                                                registers.device,
                                                registers.status};
    // A short buffer gets the front part: 18 bytes would hold LBA Mid but not LBA High or the
    // status. The length returned is what was written.
    const std::size_t length = std::min(bytes.size(), sense.size());
    std::copy_n(bytes.begin(), length, sense.begin());
    return length;
}

// A device takes one kind of exchange; the others fail as the kernel fails them.
class OneKindOfDevice : public DoorHandle {
public:
    SgIoAnswer sgIo(std::span<const std::uint8_t>, std::span<std::uint8_t>,
                    std::span<std::uint8_t>) override
    {
        return {IoStatus::failure("Operation not supported")};
    }
    IoStatus nvmeAdmin(NvmeAdminKind, std::uint32_t, std::span<std::uint8_t>) override
    {
        return IoStatus::failure("Operation not supported");
    }
};

// Turns a pass-through command block back into the register form the recorded handle takes, and
// its reply into a status and sense data.
class AtaDevice final : public OneKindOfDevice {
public:
    explicit AtaDevice(std::unique_ptr<DriveHandle> handle) : m_handle(std::move(handle)) {}
    std::string name() const override { return m_handle->deviceName(); }

    SgIoAnswer sgIo(std::span<const std::uint8_t> cdb, std::span<std::uint8_t> dataIn,
                    std::span<std::uint8_t> sense) override
    {
        // A block that cannot be read as ATA PASS-THROUGH (16) is refused here and does not reach
        // the recorded drive.
        const std::optional<SatCommand> sat = ParseAtaPassThrough16(cdb);
        if (!sat) {
            return {IoStatus::failure("Invalid argument")};
        }
        // The device is fixed at 0, so only device 0 of a recorded drive answers through this
        // path.
        const AtaRequest request{0, sat->registers,
                                 sat->dataIn ? AtaTransfer::DataIn : AtaTransfer::None};
        const AtaReply reply = m_handle->execute(request, dataIn);
        SgIoAnswer answer;
        // A successful command without data is answered with CHECK CONDITION, because sense data
        // is the way back for registers. For SMART RETURN STATUS passing with 4Fh/C2h, sense bytes
        // 17 and 19 hold those values under the recovered-error key. A successful read, or a reply
        // without registers, leaves the answer at its defaults.
        if (reply.status.ok && reply.registers && !sat->dataIn) {
            // CK_COND: the registers come back in the sense data, as the answer to it.
            answer.status = kCheckCondition;
            answer.senseLength = WriteAtaSense(kSenseRecoveredError, kPassThroughInformation,
                                               *reply.registers, sense);
        } else if (!reply.status.ok && reply.fault == AtaFault::DeviceError) {
            // The device took the command and reported an error, so the status is CHECK CONDITION
            // too, but the aborted-command key tells it from the success above. Without recorded
            // registers, default ones are sent.
            answer.status = kCheckCondition;
            answer.senseLength = WriteAtaSense(kSenseAbortedCommand, 0,
                                               reply.registers.value_or(AtaRegisters{}), sense);
        } else if (!reply.status.ok) {
            answer.sent = reply.status; // it never reached the device
        }
        return answer;
    }

private:
    std::unique_ptr<DriveHandle> m_handle;
};

class NvmeDevice final : public OneKindOfDevice {
public:
    explicit NvmeDevice(std::unique_ptr<NvmeHandle> handle) : m_handle(std::move(handle)) {}
    std::string name() const override { return m_handle->deviceName(); }

    // The fixed-size reads need `data` to hold at least that many bytes: first<N>() has undefined
    // behaviour on a shorter span. Bytes past N are not handed on.
    IoStatus nvmeAdmin(NvmeAdminKind kind, std::uint32_t, std::span<std::uint8_t> data) override
    {
        switch (kind) {
        case NvmeAdminKind::IdentifyController:
            return m_handle->identifyController(data.first<kNvmeIdentifySize>());
        case NvmeAdminKind::SmartLog:
            return m_handle->readSmartLog(data.first<kNvmeSmartLogSize>());
        case NvmeAdminKind::ErrorLog:
            // This log has no fixed size here, so the whole span is passed and its length sets how
            // much is asked for.
            return m_handle->readErrorLog(data);
        case NvmeAdminKind::SelfTestLog:
            return m_handle->readSelfTestLog(data.first<kNvmeSelfTestLogSize>());
        // Leaves the switch for the same failure that a device of another kind gives: the recorded
        // handle is used for reads only.
        case NvmeAdminKind::DeviceSelfTest:
            break;
        }
        return IoStatus::failure("Operation not supported");
    }

private:
    std::unique_ptr<NvmeHandle> m_handle;
};

class ScsiDevice final : public OneKindOfDevice {
public:
    explicit ScsiDevice(std::unique_ptr<ScsiHandle> handle) : m_handle(std::move(handle)) {}
    std::string name() const override { return m_handle->deviceName(); }

    SgIoAnswer sgIo(std::span<const std::uint8_t> cdb, std::span<std::uint8_t> dataIn,
                    std::span<std::uint8_t> sense) override
    {
        const ScsiReply reply = m_handle->execute(cdb, dataIn);
        SgIoAnswer answer;
        if (reply.status.ok) {
            // The residual is the part of the buffer left unfilled: 36 bytes in a 252-byte buffer
            // leave 216. The min() keeps a reported length of 300 from wrapping the unsigned
            // subtraction; the residual is then 0.
            answer.residual =
                static_cast<int>(dataIn.size() - std::min(reply.dataLength, dataIn.size()));
        } else if (reply.scsiStatus == 0 && reply.sense.empty()) {
            // No SCSI status and no sense means the disk gave no answer, so the failure belongs to
            // the sending. Either one present counts as the disk's own answer and goes into the
            // branch below.
            answer.sent = reply.status; // it never reached the disk
        } else {
            answer.status = reply.scsiStatus;
            // Sense is cut to the caller's buffer: 32 recorded bytes into 18 give 18, and
            // senseLength says so.
            answer.senseLength = std::min(reply.sense.size(), sense.size());
            std::copy_n(reply.sense.begin(), answer.senseLength, sense.begin());
        }
        return answer;
    }

private:
    std::unique_ptr<ScsiHandle> m_handle;
};

} // namespace

std::unique_ptr<DoorHandle> RecordedDoor::open(int driveNumber, DoorKind kind, IoStatus& status)
{
    switch (kind) {
    case DoorKind::Ata:
        // The wrapper takes over the recorded handle and frees it when it is destroyed itself.
        // When the open fails, the result is null and `status` is as the recorded open left it.
        if (auto handle = m_drives.open(driveNumber, status)) {
            return std::make_unique<AtaDevice>(std::move(handle));
        }
        break;
    case DoorKind::Nvme:
        if (auto handle = m_drives.openNvme(driveNumber, status)) {
            return std::make_unique<NvmeDevice>(std::move(handle));
        }
        break;
    case DoorKind::Scsi:
        if (auto handle = m_drives.openScsi(driveNumber, status)) {
            return std::make_unique<ScsiDevice>(std::move(handle));
        }
        break;
    }
    return nullptr;
}

std::optional<std::int64_t> RecordedDoor::diskBytes(int driveNumber)
{
    const auto disk = m_disks.openDisk(driveNumber);
    // No value comes back both when there is no such disk and when the disk gives no size.
    return disk ? disk->extendedGeometrySize() : std::nullopt;
}

} // namespace tovalin::testing
