#include "helper_link.h"

#include "transcript_replay.h"

namespace tovalin {

namespace {

constexpr std::uint8_t kMagic0 = 'T';
constexpr std::uint8_t kMagic1 = 'V';

} // namespace

std::array<std::uint8_t, HelperRequest::kSize> HelperRequest::encode() const
{
    const auto n = static_cast<std::uint32_t>(driveNumber);
    return {kMagic0,
            kMagic1,
            static_cast<std::uint8_t>(kind),
            0,
            static_cast<std::uint8_t>(n),
            static_cast<std::uint8_t>(n >> 8),
            static_cast<std::uint8_t>(n >> 16),
            static_cast<std::uint8_t>(n >> 24)};
}

std::optional<HelperRequest> HelperRequest::decode(std::span<const std::uint8_t, kSize> bytes,
                                                   std::string& problem)
{
    if (bytes[0] != kMagic0 || bytes[1] != kMagic1 || bytes[3] != 0) {
        problem = "the request is not one of Tovalin's";
        return std::nullopt;
    }
    if (bytes[2] != static_cast<std::uint8_t>(HelperRequestKind::ReadDrive) &&
        bytes[2] != static_cast<std::uint8_t>(HelperRequestKind::DiskSize) &&
        bytes[2] != static_cast<std::uint8_t>(HelperRequestKind::PowerMode)) {
        problem = "the request asks for nothing the helper does";
        return std::nullopt;
    }
    const std::uint32_t n =
        bytes[4] | bytes[5] << 8 | bytes[6] << 16 | static_cast<std::uint32_t>(bytes[7]) << 24;
    if (n > static_cast<std::uint32_t>(kMaxDriveNumber)) {
        problem = "the drive number is out of range";
        return std::nullopt;
    }
    return HelperRequest{static_cast<HelperRequestKind>(bytes[2]), static_cast<int>(n)};
}

std::unique_ptr<DriveHandle> HelperDriveIo::replay(HelperRequestKind kind, int platformId,
                                                   int driveNumber, IoStatus& status)
{
    std::string problem;
    auto transcript = m_link.ask({kind, driveNumber}, problem);
    if (!transcript) {
        status = IoStatus::failure(problem);
        return nullptr;
    }
    // The replay lives on in the handle it gives out.
    return TranscriptReplay(std::move(*transcript)).open(platformId, driveNumber, status);
}

std::unique_ptr<DriveHandle> HelperDriveIo::open(int platformId, int driveNumber, IoStatus& status)
{
    return replay(HelperRequestKind::ReadDrive, platformId, driveNumber, status);
}

std::unique_ptr<DriveHandle> HelperDriveIo::openForPowerMode(int platformId, int driveNumber,
                                                             IoStatus& status)
{
    return replay(HelperRequestKind::PowerMode, platformId, driveNumber, status);
}

std::unique_ptr<NvmeHandle> HelperDriveIo::openNvme(int driveNumber, IoStatus& status)
{
    std::string problem;
    auto transcript = m_link.ask({HelperRequestKind::ReadDrive, driveNumber}, problem);
    if (!transcript) {
        status = IoStatus::failure(problem);
        return nullptr;
    }
    return TranscriptReplay(std::move(*transcript)).openNvme(driveNumber, status);
}

std::unique_ptr<DiskSizeIo> HelperDiskOpener::openDisk(int driveNumber)
{
    std::string problem;
    auto transcript = m_link.ask({HelperRequestKind::DiskSize, driveNumber}, problem);
    return transcript ? TranscriptReplay(std::move(*transcript)).openDisk(driveNumber) : nullptr;
}

} // namespace tovalin
