#include "helper_link.h"

#include "transcript_replay.h"

#include <algorithm>

namespace tovalin {

namespace {

constexpr std::uint8_t kMagic0 = 'T';
constexpr std::uint8_t kMagic1 = 'V';

} // namespace

std::array<std::uint8_t, HelperRequest::kSize> HelperRequest::encode() const
{
    const auto n = static_cast<std::uint16_t>(driveNumber);
    return {kMagic0,
            kMagic1,
            static_cast<std::uint8_t>(kind),
            0,
            static_cast<std::uint8_t>(n),
            static_cast<std::uint8_t>(n >> 8),
            static_cast<std::uint8_t>(sequence),
            static_cast<std::uint8_t>(sequence >> 8)};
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
    const int n = bytes[4] | bytes[5] << 8;
    if (!inRange(n)) {
        problem = "the drive number is out of range";
        return std::nullopt;
    }
    return HelperRequest{static_cast<HelperRequestKind>(bytes[2]), n,
                         static_cast<std::uint16_t>(bytes[6] | bytes[7] << 8)};
}

std::array<std::uint8_t, kAnswerHeaderSize> AnswerHeader::encode() const
{
    std::array<std::uint8_t, kAnswerHeaderSize> bytes{};
    std::copy(request.begin(), request.end(), bytes.begin());
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[HelperRequest::kSize + i] = static_cast<std::uint8_t>(size >> (8 * i));
    }
    return bytes;
}

AnswerHeader AnswerHeader::decode(std::span<const std::uint8_t, kAnswerHeaderSize> bytes)
{
    AnswerHeader header;
    std::copy_n(bytes.begin(), HelperRequest::kSize, header.request.begin());
    for (std::size_t i = 0; i < 4; ++i) {
        header.size |= static_cast<std::uint32_t>(bytes[HelperRequest::kSize + i]) << (8 * i);
    }
    return header;
}

std::unique_ptr<DriveHandle> HelperDriveIo::replay(HelperRequestKind kind, int driveNumber,
                                                   IoStatus& status)
{
    if (!HelperRequest::inRange(driveNumber)) {
        // No drive the helper would read: failed here as the drive layer fails a drive that is
        // not there, rather than sending a request that ends the helper.
        return kind == HelperRequestKind::PowerMode ? m_local.openForPowerMode(driveNumber, status)
                                                    : m_local.open(driveNumber, status);
    }
    std::string problem;
    auto transcript = m_link.ask({kind, driveNumber}, problem);
    if (!transcript) {
        status = IoStatus::failure(problem);
        return nullptr;
    }
    // The replay lives on in the handle it gives out.
    return TranscriptReplay(std::move(*transcript)).open(driveNumber, status);
}

std::unique_ptr<DriveHandle> HelperDriveIo::open(int driveNumber, IoStatus& status)
{
    return replay(HelperRequestKind::ReadDrive, driveNumber, status);
}

std::unique_ptr<DriveHandle> HelperDriveIo::openForPowerMode(int driveNumber, IoStatus& status)
{
    return replay(HelperRequestKind::PowerMode, driveNumber, status);
}

std::unique_ptr<NvmeHandle> HelperDriveIo::openNvme(int driveNumber, IoStatus& status)
{
    if (!HelperRequest::inRange(driveNumber)) {
        return m_local.openNvme(driveNumber, status);
    }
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
    if (!HelperRequest::inRange(driveNumber)) {
        return nullptr; // as for a drive the helper cannot open
    }
    std::string problem;
    auto transcript = m_link.ask({HelperRequestKind::DiskSize, driveNumber}, problem);
    return transcript ? TranscriptReplay(std::move(*transcript)).openDisk(driveNumber) : nullptr;
}

} // namespace tovalin
