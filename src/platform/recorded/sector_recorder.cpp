/*
 * Copies the sectors of a live ATA read as they pass through a wrapped drive handle, and saves
 * them as a recording afterwards. Opening a drive clears the four device slots and gives out a
 * handle that forwards each command and fills the matching slot when the answer is usable. The
 * handle writes into the recorder's own array, so the recorder must outlive it, and the sectors
 * must be fetched before the next open clears them. Saving works on one device's set and leaves
 * the writing to the shared file routine.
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

    AtaDevices devices() const override { return m_inner->devices(); }

    AtaReply execute(const AtaRequest& request, std::span<std::uint8_t> data) override
    {
        // The command runs first because data holds the answer only afterwards. The reply is
        // returned unchanged whether or not a copy is made.
        AtaReply reply = m_inner->execute(request, data);
        const auto command = PermittedAtaCommand(request.registers);
        // Only a successful, permitted command to device 0 to 3 with a buffer of exactly one
        // sector is kept. The size test is also what makes the fixed-length copy below stay within
        // data.
        if (!reply.status.ok || !command || request.device < 0 ||
            request.device >= static_cast<int>(m_devices.size()) || data.size() != kSectorSize) {
            return reply;
        }
        RecordedSectors& device = m_devices[static_cast<std::size_t>(request.device)];
        RecordedSector* target = nullptr;
        if (*command == AtaCommand::Identify) {
            target = &device.identify;
        } else if (*command == AtaCommand::SmartReadData) {
            target = &device.attributes;
        } else if (*command == AtaCommand::SmartReadThresholds) {
            target = &device.thresholds;
        }
        if (target != nullptr) {
            Sector sector{};
            std::copy_n(data.begin(), kSectorSize, sector.begin());
            *target = {sector, {}};
        }
        return reply;
    }

private:
    std::unique_ptr<DriveHandle> m_inner;
    std::array<RecordedSectors, 4>& m_devices;
};

std::unique_ptr<DriveHandle> SectorRecorder::open(int driveNumber, IoStatus& status)
{
    // Cleared before the attempt, so that a failed open does not leave the previous drive's
    // sectors to be taken for this one's.
    m_devices = {};
    auto inner = m_drives.open(driveNumber, status);
    if (!inner) {
        return nullptr;
    }
    return std::make_unique<Handle>(std::move(inner), m_devices);
}

std::string SaveRecordedSectors(const RecordedSectors& sectors, const std::filesystem::path& folder)
{
    // The spans only view the arrays inside sectors, which outlives the save call. A sector that
    // was not read is passed on as no value, which keeps it distinct from an empty file.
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
