#pragma once

// The window's side of the helper that holds the rights to reach the drives. A request names
// only what to do and which drive; the answer is the transcript of the read, which the window
// replays through the drive layer itself. Nothing else crosses: no path, no command byte, no
// length.

#include "drive/disk_size_io.h"
#include "drive/drive_io.h"
#include "transcript.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tovalin {

enum class HelperRequestKind : std::uint8_t {
    ReadDrive = 1, // the S.M.A.R.T. read of a drive (its identification is the read's start)
    DiskSize = 2,  // the size probe of a drive
    PowerMode = 3, // the power-mode question alone, which leaves a sleeping drive asleep
};

// On the wire: 'T', 'V', the kind, a zero byte, the drive number and the request's sequence
// number, each in 2 little-endian bytes.
struct HelperRequest {
    static constexpr std::size_t kSize = 8;
    static constexpr int kMaxDriveNumber = 4095;

    HelperRequestKind kind = HelperRequestKind::ReadDrive;
    int driveNumber = 0;
    // Set by the sender and echoed in the answer: an answer that is not for the request just
    // sent (a helper that answered one request twice) is told apart instead of being taken for
    // the next request's answer, and every later one, for good.
    std::uint16_t sequence = 0;

    // Whether the helper takes this drive number: the window checks it before sending, since
    // the helper ends on a request it refuses.
    static bool inRange(int driveNumber)
    {
        return driveNumber >= 0 && driveNumber <= kMaxDriveNumber;
    }

    std::array<std::uint8_t, kSize> encode() const;
    // The request, or nothing with `problem` saying what is wrong with the bytes.
    static std::optional<HelperRequest> decode(std::span<const std::uint8_t, kSize> bytes,
                                               std::string& problem);
};

// An answer on the wire: the request it answers (its 8 bytes as received), the transcript's length
// in 4 little-endian bytes, then the transcript.
inline constexpr std::size_t kAnswerHeaderSize = HelperRequest::kSize + 4;

struct AnswerHeader {
    std::array<std::uint8_t, HelperRequest::kSize> request{};
    std::uint32_t size = 0;

    std::array<std::uint8_t, kAnswerHeaderSize> encode() const;
    static AnswerHeader decode(std::span<const std::uint8_t, kAnswerHeaderSize> bytes);
};

class HelperLink {
public:
    virtual ~HelperLink() = default;
    // The helper's answer, or nothing with `problem` saying why there is none.
    virtual std::optional<Transcript> ask(const HelperRequest& request, std::string& problem) = 0;
};

// Drives read through the helper. The kind of each drive comes from `local`, which needs no
// rights to tell it; every read is the helper's transcript replayed.
class HelperDriveIo final : public DriveIo {
public:
    HelperDriveIo(HelperLink& link, DriveIo& local) : m_link(link), m_local(local) {}

    DriveKind driveKind(int driveNumber) const override { return m_local.driveKind(driveNumber); }
    std::unique_ptr<DriveHandle> open(int driveNumber, IoStatus& status) override;
    std::unique_ptr<DriveHandle> openForPowerMode(int driveNumber, IoStatus& status) override;
    std::unique_ptr<NvmeHandle> openNvme(int driveNumber, IoStatus& status) override;

private:
    std::unique_ptr<DriveHandle> replay(HelperRequestKind kind, int driveNumber, IoStatus& status);

    HelperLink& m_link;
    DriveIo& m_local;
};

class HelperDiskOpener final : public DiskOpener {
public:
    explicit HelperDiskOpener(HelperLink& link) : m_link(link) {}
    std::unique_ptr<DiskSizeIo> openDisk(int driveNumber) override;

private:
    HelperLink& m_link;
};

} // namespace tovalin
