#include "drive_commands.h"

#include "drive/ata_command.h"
#include "drive/nvme_handle.h"
#include "drive/smart_switch.h"
#include "platform/transcript/transcript_recorder.h"

#include <array>

namespace tovalin {

namespace {

bool Send(DriveHandle& handle, AtaCommand command, int device, bool packet,
          std::span<std::uint8_t> data = {})
{
    return handle
        .execute({device, AtaTaskFileFor(command, device, packet), TransferOf(command)}, data)
        .status.ok;
}

// As the device probe walks the devices and the read takes the first that answers: IDENTIFY,
// S.M.A.R.T. switched on only where it is off, then the attribute and threshold sectors.
void ReadAta(DriveIo& drives, int driveNumber)
{
    IoStatus status;
    const std::unique_ptr<DriveHandle> handle = drives.open(driveNumber, status);
    if (!handle) {
        return;
    }
    const AtaDevices devices = handle->devices();
    Sector sector{};
    for (int device = 0; device < kMaxDevicesPerHandle; ++device) {
        if (((devices.present >> device) & 1) == 0) {
            continue;
        }
        const bool packet = ((devices.packet >> device) & 1) != 0;
        if (!Send(*handle, AtaCommand::Identify, device, packet, sector)) {
            continue;
        }
        if (SmartSupportedButOff(sector)) {
            Send(*handle, AtaCommand::SmartEnableOperations, device, false);
        }
        if (Send(*handle, AtaCommand::SmartReadData, device, false, sector) &&
            Send(*handle, AtaCommand::SmartReadThresholds, device, false, sector)) {
            return;
        }
    }
}

// Identify Controller, then the health log when the controller answered.
void ReadNvme(DriveIo& drives, int driveNumber)
{
    IoStatus status;
    const std::unique_ptr<NvmeHandle> handle = drives.openNvme(driveNumber, status);
    if (!handle) {
        return;
    }
    std::array<std::uint8_t, kNvmeIdentifySize> identify{};
    if (handle->identifyController(identify).ok) {
        std::array<std::uint8_t, kNvmeSmartLogSize> log{};
        handle->readSmartLog(log);
    }
}

// CHECK POWER MODE to the first ATA device; an NVMe drive is not asked.
void AskPowerMode(DriveIo& drives, int driveNumber)
{
    if (drives.driveKind(driveNumber) == DriveKind::Nvme) {
        return;
    }
    IoStatus status;
    const std::unique_ptr<DriveHandle> handle = drives.openForPowerMode(driveNumber, status);
    if (!handle) {
        return;
    }
    const AtaDevices devices = handle->devices();
    for (int device = 0; device < kMaxDevicesPerHandle; ++device) {
        if (((devices.present & ~devices.packet) >> device) & 1) {
            Send(*handle, AtaCommand::CheckPowerMode, device, false);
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

Transcript RunRequest(const HelperRequest& request, DriveIo& drives, DiskOpener& disks)
{
    Transcript transcript;
    if (request.kind == HelperRequestKind::DiskSize) {
        transcript.steps.push_back(DiskBytes(disks, request.driveNumber));
        return transcript;
    }
    TranscriptRecorder recorder(drives, transcript);
    if (request.kind == HelperRequestKind::PowerMode) {
        AskPowerMode(recorder, request.driveNumber);
    } else if (drives.driveKind(request.driveNumber) == DriveKind::Nvme) {
        ReadNvme(recorder, request.driveNumber);
    } else {
        ReadAta(recorder, request.driveNumber);
    }
    return transcript;
}

} // namespace tovalin
