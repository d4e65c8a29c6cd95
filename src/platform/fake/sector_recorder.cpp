/*
 * Records the sectors a drive returns while other code talks to it as usual. SectorRecorder::open
 * wraps the real handle in a Handle that forwards each call unchanged and copies successful
 * IDENTIFY and SMART answers into the recorder's m_devices. SaveRecordedSectors later hands such a
 * set to be written as files. Handles refer to the recorder's array instead of owning one, so the
 * recorder must outlive them, and a new open empties what an earlier handle captured.
 */
#include "sector_recorder.h"

#include "drive/ata_command.h"
#include "recording_files.h"

#include <algorithm>
#include <memory>

namespace tovalin {

class SectorRecorder::Handle final : public DriveHandle {
public:
    Handle(std::unique_ptr<DriveHandle> inner, std::array<RecordedSectors, 4>& devices)
        : m_inner(std::move(inner)), m_devices(devices)
    {
    }

    IoStatus getVersion(std::span<std::uint8_t, GETVERSIONOUTPARAMS::kSize> out) override
    {
        return m_inner->getVersion(out);
    }

    IoStatus sendCommand(std::uint32_t controlCode,
                         std::span<const std::uint8_t, SENDCMDINPARAMS::kPassedLength> record,
                         std::span<std::uint8_t> output) override
    {
        const IoStatus status = m_inner->sendCommand(controlCode, record, output);
        const SENDCMDINPARAMS params = SENDCMDINPARAMS::fromBytes(record);
        // Nothing is recorded from a failed command, a device number above 3, or an output too
        // short for the header and a whole sector; the last test keeps the copy below inside the
        // buffer. The caller gets the same status either way.
        if (!status.ok || params.bDriveNumber >= m_devices.size() ||
            output.size() < kSendCmdOutHeadSize + kSectorSize) {
            return status;
        }
        RecordedSectors& device = m_devices[params.bDriveNumber];
        // Stays null for other commands, such as a SMART command with another feature code, which
        // pass through unrecorded.
        RecordedSector* target = nullptr;
        const IDEREGS& regs = params.irDriveRegs;
        if (regs.bCommandReg == kAtaIdentifyDevice ||
            regs.bCommandReg == kAtaIdentifyPacketDevice) {
            target = &device.identify;
        } else if (regs.bCommandReg == kAtaSmart && regs.bFeaturesReg == kSmartFeatureReadData) {
            target = &device.attributes;
        } else if (regs.bCommandReg == kAtaSmart &&
                   regs.bFeaturesReg == kSmartFeatureReadThresholds) {
            target = &device.thresholds;
        }
        if (target != nullptr) {
            Sector sector{};
            // The sector follows the driver's output header, so the copy starts past it. Repeating
            // a command replaces the earlier sector and clears its problem text.
            std::copy_n(output.begin() + kSendCmdOutHeadSize, kSectorSize, sector.begin());
            *target = {sector, {}};
        }
        return status;
    }

private:
    std::unique_ptr<DriveHandle> m_inner;
    std::array<RecordedSectors, 4>& m_devices;
};

std::unique_ptr<DriveHandle> SectorRecorder::open(int platformId, int driveNumber, IoStatus& status)
{
    // Cleared before the attempt, so a failed open leaves no sectors of the previous drive behind.
    m_devices = {};
    auto inner = m_drives.open(platformId, driveNumber, status);
    if (!inner) {
        return nullptr;
    }
    return std::make_unique<Handle>(std::move(inner), m_devices);
}

std::string SaveRecordedSectors(const RecordedSectors& sectors, const std::filesystem::path& folder)
{
    // The sector is taken by reference because the span points into the caller's bytes, which must
    // live until the save returns. A sector never captured becomes nullopt, not an empty span.
    const auto bytesOf = [](const RecordedSector& sector) {
        return sector.bytes ? std::optional<std::span<const std::uint8_t>>(*sector.bytes)
                            : std::nullopt;
    };
    return SaveFilesTogether({{RecordedSectors::kIdentifyFile, bytesOf(sectors.identify)},
                              {RecordedSectors::kAttributesFile, bytesOf(sectors.attributes)},
                              {RecordedSectors::kThresholdsFile, bytesOf(sectors.thresholds)}},
                             folder);
}

} // namespace tovalin
