// SPDX-License-Identifier: GPL-3.0-or-later
#include "drive_commands.h"

#include "drive/ata_log_reads.h"
#include "drive/ata_task_file.h"
#include "drive/nvme_handle.h"
#include "drive/scsi_handle.h"
#include "drive/scsi_read_walk.h"
#include "drive/smart_switch.h"

#include <algorithm>
#include <array>
#include <vector>

namespace tovalin {

namespace {

// Sends one command and notes it; whether it succeeded.
bool Send(Transcript& transcript, DriveHandle& handle, AtaCommand command, int device, bool packet,
          std::span<std::uint8_t> data = {})
{
    const AtaRequest request{device, AtaTaskFileFor(command, device, packet), TransferOf(command)};
    const AtaReply reply = handle.execute(request, data);
    transcript.steps.push_back(AtaCommandStep(request, reply, data));
    return reply.status.ok;
}

// Opens the drive, for the power-mode question alone, a read or its logs, and notes it, with
// the devices behind it when it opened.
std::unique_ptr<DriveHandle> OpenAta(Transcript& transcript, DriveIo& drives, int driveNumber,
                                     HelperRequestKind kind, AtaDevices& devices)
{
    IoStatus status;
    std::unique_ptr<DriveHandle> handle =
        kind == HelperRequestKind::PowerMode  ? drives.openForPowerMode(driveNumber, status)
        : kind == HelperRequestKind::ReadLogs ? drives.openForLogs(driveNumber, status)
                                              : drives.open(driveNumber, status);
    transcript.steps.push_back(OpenStep(StepKind::Open, driveNumber,
                                        handle ? IoStatus::success() : status,
                                        handle ? handle->deviceName() : std::string()));
    if (handle) {
        devices = handle->devices();
        transcript.steps.push_back(DevicesStep(devices));
    }
    return handle;
}

// Opens the drive for `kind` and walks its devices as the device probe does: IDENTIFY to each
// present device in turn, and `identified` with each that answers, until it says it is done.
template <typename Identified>
void WalkDevices(Transcript& transcript, DriveIo& drives, int driveNumber, HelperRequestKind kind,
                 Identified identified)
{
    AtaDevices devices;
    const auto handle = OpenAta(transcript, drives, driveNumber, kind, devices);
    if (!handle) {
        return;
    }
    Sector identify{};
    for (int device = 0; device < kMaxDevicesPerHandle; ++device) {
        if (((devices.present >> device) & 1) == 0) {
            continue;
        }
        const bool packet = ((devices.packet >> device) & 1) != 0;
        if (Send(transcript, *handle, AtaCommand::Identify, device, packet, identify) &&
            identified(*handle, device, identify)) {
            return;
        }
    }
}

// The read takes the first device that answers: S.M.A.R.T. switched on only where it is off,
// the attribute and threshold sectors, then the drive's own verdict.
void ReadAta(Transcript& transcript, DriveIo& drives, int driveNumber)
{
    WalkDevices(
        transcript, drives, driveNumber, HelperRequestKind::ReadDrive,
        [&](DriveHandle& handle, int device, Sector& sector) {
            if (SmartSupportedButOff(sector)) {
                Send(transcript, handle, AtaCommand::SmartEnableOperations, device, false);
            }
            if (!Send(transcript, handle, AtaCommand::SmartReadData, device, false, sector) ||
                !Send(transcript, handle, AtaCommand::SmartReadThresholds, device, false, sector)) {
                return false;
            }
            Send(transcript, handle, AtaCommand::SmartReturnStatus, device, false);
            return true;
        });
}

// The log read takes the first ATA device that answers: SMART READ DATA and the log sectors
// its IDENTIFY and S.M.A.R.T. data say it keeps.
void ReadAtaLogs(Transcript& transcript, DriveIo& drives, int driveNumber)
{
    WalkDevices(transcript, drives, driveNumber, HelperRequestKind::ReadLogs,
                [&](DriveHandle& handle, int device, const Sector& identify) {
                    if (IsPacketDeviceIdentify(identify)) {
                        return false;
                    }
                    Sector smartData{};
                    const bool smart = Send(transcript, handle, AtaCommand::SmartReadData, device,
                                            false, smartData);
                    const auto smartSpan = smart ? std::span<const std::uint8_t>(smartData)
                                                 : std::span<const std::uint8_t>();
                    ReadAtaLogSectors(AtaLogSupportOf(identify, smartSpan), [&](AtaCommand command,
                                                                                Sector& sector) {
                        return Send(transcript, handle, command, device, false, sector);
                    });
                    return true;
                });
}

// Identify Controller, then the health log, or for the logs the self-test log (where the
// controller runs self-tests) and the error information log, when the controller answered.
void ReadNvme(Transcript& transcript, DriveIo& drives, int driveNumber, bool logs)
{
    IoStatus status;
    const std::unique_ptr<NvmeHandle> handle =
        logs ? drives.openNvmeForLogs(driveNumber, status) : drives.openNvme(driveNumber, status);
    transcript.steps.push_back(OpenStep(StepKind::OpenNvme, driveNumber,
                                        handle ? IoStatus::success() : status,
                                        handle ? handle->deviceName() : std::string()));
    if (!handle) {
        return;
    }
    std::array<std::uint8_t, kNvmeIdentifySize> identify{};
    status = handle->identifyController(identify);
    transcript.steps.push_back(DataStep(StepKind::NvmeIdentify, status, identify));
    if (status.ok && logs) {
        // The self-test log only where the controller runs self-tests, as the log read asks.
        if (NvmeSelfTestAbilities(identify).shortAndExtended) {
            NvmeSelfTestLogPage page{};
            status = handle->readSelfTestLog(page);
            transcript.steps.push_back(DataStep(StepKind::NvmeSelfTestLog, status, page));
        }
        std::vector<std::uint8_t> entries(NvmeErrorLogBytes(identify));
        status = handle->readErrorLog(entries);
        transcript.steps.push_back(DataStep(StepKind::NvmeErrorLog, status, entries));
    } else if (status.ok) {
        std::array<std::uint8_t, kNvmeSmartLogSize> log{};
        status = handle->readSmartLog(log);
        transcript.steps.push_back(DataStep(StepKind::NvmeSmartLog, status, log));
    }
}

// The SCSI commands of a read (WalkScsiRead), each noted with what came back. The handle
// sends only the commands PermittedScsiCommand recognises.
void ReadScsi(Transcript& transcript, DriveIo& drives, int driveNumber)
{
    IoStatus status;
    const std::unique_ptr<ScsiHandle> handle = drives.openScsi(driveNumber, status);
    transcript.steps.push_back(OpenStep(StepKind::OpenScsi, driveNumber,
                                        handle ? IoStatus::success() : status,
                                        handle ? handle->deviceName() : std::string()));
    if (!handle) {
        return;
    }
    WalkScsiRead([&](const ScsiCdb& cdb, std::size_t allocation) -> std::optional<ScsiBytes> {
        ScsiBytes data(allocation);
        const ScsiReply reply = handle->execute(cdb, data);
        transcript.steps.push_back(ScsiCommandStep(cdb, reply, data));
        if (!reply.status.ok) {
            return std::nullopt;
        }
        data.resize(std::min(reply.dataLength, data.size()));
        return data;
    });
}

// CHECK POWER MODE to the first ATA device; an NVMe drive or a SAS/SCSI disk is not asked.
void AskPowerMode(Transcript& transcript, DriveIo& drives, int driveNumber)
{
    if (drives.driveKind(driveNumber) != DriveKind::Ata) {
        return;
    }
    AtaDevices devices;
    const auto handle =
        OpenAta(transcript, drives, driveNumber, HelperRequestKind::PowerMode, devices);
    if (!handle) {
        return;
    }
    for (int device = 0; device < kMaxDevicesPerHandle; ++device) {
        if (((devices.present & ~devices.packet) >> device) & 1) {
            Send(transcript, *handle, AtaCommand::CheckPowerMode, device, false);
            return;
        }
    }
}

// The extended geometry's byte count only; a drive without one has no size here.
TranscriptStep DiskBytes(DiskOpener& disks, int driveNumber)
{
    TranscriptStep step;
    step.kind = StepKind::DiskBytes;
    step.second = driveNumber;
    const auto disk = disks.openDisk(driveNumber);
    const auto bytes = disk ? disk->extendedGeometrySize() : std::nullopt;
    step.ok = bytes.has_value();
    step.number = bytes.value_or(0);
    return step;
}

} // namespace

Transcript RunSelfTest(const HelperRequest& request, SelfTestStarter& starter)
{
    const SelfTestStart started = starter.start(request.driveNumber, request.test);
    TranscriptStep step =
        OpenStep(StepKind::SelfTest, request.driveNumber, started.status, started.deviceName);
    step.code = static_cast<std::uint8_t>(request.test);
    return Transcript{{step}};
}

Transcript RunRequest(const HelperRequest& request, DriveIo& drives, DiskOpener& disks)
{
    Transcript transcript;
    if (request.kind == HelperRequestKind::DiskSize) {
        transcript.steps.push_back(DiskBytes(disks, request.driveNumber));
        return transcript;
    }
    const DriveKind kind = drives.driveKind(request.driveNumber);
    if (request.kind == HelperRequestKind::PowerMode) {
        AskPowerMode(transcript, drives, request.driveNumber);
    } else if (kind == DriveKind::Scsi) {
        // Only a read: a SAS/SCSI disk's logs are not read.
        if (request.kind == HelperRequestKind::ReadDrive) {
            ReadScsi(transcript, drives, request.driveNumber);
        }
    } else if (kind == DriveKind::Nvme) {
        ReadNvme(transcript, drives, request.driveNumber,
                 request.kind == HelperRequestKind::ReadLogs);
    } else if (request.kind == HelperRequestKind::ReadLogs) {
        ReadAtaLogs(transcript, drives, request.driveNumber);
    } else {
        ReadAta(transcript, drives, request.driveNumber);
    }
    return transcript;
}

} // namespace tovalin
