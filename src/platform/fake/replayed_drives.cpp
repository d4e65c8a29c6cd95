/*
 * Recorded folders stand in for real drives here. The constructor loads each folder's sectors,
 * notes load problems as text, and gives one copy to the replaying device layer while keeping
 * another in m_sectors. A folder's position in the list is its drive number in both places, so the
 * two must be filled in step. GetDriveModel and openDisk answer from the kept IDENTIFY sector
 * alone, and return empty or null without one.
 */
#include "replayed_drives.h"

#include "drive/ata_string.h"
#include "drive/byte_reader.h"
#include "drive/sector_layout.h"

namespace tovalin {

namespace {

// The size probe's answer for a recorded drive: its size, and nothing more to probe.
class RecordedDiskSize final : public DiskSizeIo {
public:
    explicit RecordedDiskSize(std::int64_t bytes) : m_bytes(bytes) {}
    // The first probe already gives the size; the other methods report nothing so that no second
    // source can contradict it.
    std::optional<std::int64_t> extendedGeometrySize() override { return m_bytes; }
    std::optional<DiskGeometry> classicGeometry() override { return std::nullopt; }
    bool seek(std::int64_t) override { return false; }
    std::optional<std::size_t> read(std::span<std::uint8_t, kProbeReadSize>) override
    {
        return std::nullopt;
    }

private:
    std::int64_t m_bytes;
};

constexpr std::size_t kCommandSetWord = 83;
constexpr std::uint16_t kLba48Supported = 1u << 10;
constexpr std::size_t kLba48SectorsWord = 100;

} // namespace

// Prefers the 48-bit sector count, six bytes from byte 200 (word 100), and falls back to
// IdentifyTotalBytes when bit 10 of word 83 is clear or that count is zero.
std::int64_t IdentifyCapacityBytes(const Sector& identify)
{
    const ByteReader reader(identify);
    if (reader.u16(kCommandSetWord * 2) & kLba48Supported) {
        const std::uint64_t sectors = reader.unsignedNumber(kLba48SectorsWord * 2, 6);
        if (sectors != 0) {
            // Cannot overflow: a 48-bit count times 512 stays below 2^57.
            return static_cast<std::int64_t>(sectors * 512);
        }
    }
    return IdentifyTotalBytes(identify);
}

ReplayedDrives::ReplayedDrives(const std::vector<std::filesystem::path>& folders)
{
    for (std::size_t n = 0; n < folders.size(); ++n) {
        RecordedSectors sectors = RecordedSectors::load(folders[n]);
        // A problem is noted but does not skip the folder, so later folders keep their numbers.
        for (const RecordedSector* file :
             {&sectors.identify, &sectors.attributes, &sectors.thresholds}) {
            if (!file->problem.empty()) {
                m_problems.push_back(folders[n].string() + ": " + file->problem);
            }
        }
        RecordedDrive drive;
        // This has to be a copy, since the same sectors are moved into m_sectors below.
        drive.devices[0] = sectors;
        m_io->setDrive(static_cast<int>(n), std::move(drive));
        m_sectors.push_back(std::move(sectors));
    }
}

std::string ReplayedDrives::GetDriveModel(int driveNumber)
{
    if (driveNumber < 0 || driveNumber >= static_cast<int>(m_sectors.size())) {
        return {};
    }
    const auto& identify = m_sectors[static_cast<std::size_t>(driveNumber)].identify.bytes;
    if (!identify) {
        return {};
    }
    return DecodeAtaString(
        IdentifyWords(*identify, IdentifyTexts::kModelFirst, IdentifyTexts::kModelLast));
}

std::unique_ptr<DiskSizeIo> ReplayedDrives::openDisk(int driveNumber)
{
    if (driveNumber < 0 || driveNumber >= static_cast<int>(m_sectors.size())) {
        return nullptr;
    }
    const auto& identify = m_sectors[static_cast<std::size_t>(driveNumber)].identify.bytes;
    if (!identify) {
        return nullptr;
    }
    return std::make_unique<RecordedDiskSize>(IdentifyCapacityBytes(*identify));
}

} // namespace tovalin
