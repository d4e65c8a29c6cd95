#include "sector_recorder.h"

#include "drive/ata_command.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tovalin {

namespace {

// A new file beside `target`, made under a name of its own without following any link, and
// removed again unless it was moved into place.
class NewFileBeside {
public:
    explicit NewFileBeside(const std::filesystem::path& target)
    {
        std::string name = target.string() + ".XXXXXX";
        m_fd = ::mkostemp(name.data(), O_CLOEXEC); // O_EXCL: a planted link is never followed
        m_path = name;
        m_error = m_fd < 0 ? errno : 0;
    }
    NewFileBeside(const NewFileBeside&) = delete;
    NewFileBeside& operator=(const NewFileBeside&) = delete;
    ~NewFileBeside()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        if (!m_placed) {
            ::unlink(m_path.c_str());
        }
    }

    // Writes the bytes and makes them durable; false with errno set when that fails.
    bool write(const Sector& bytes)
    {
        if (m_fd < 0) {
            errno = m_error;
            return false;
        }
        std::size_t written = 0;
        while (written < bytes.size()) {
            const ssize_t n = ::write(m_fd, bytes.data() + written, bytes.size() - written);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                return false;
            }
            written += static_cast<std::size_t>(n);
        }
        return ::fchmod(m_fd, 0644) == 0 && ::fsync(m_fd) == 0;
    }

    bool moveTo(const std::filesystem::path& target)
    {
        m_placed = ::rename(m_path.c_str(), target.c_str()) == 0;
        return m_placed;
    }

private:
    std::filesystem::path m_path;
    int m_fd = -1;
    int m_error = 0;
    bool m_placed = false;
};

} // namespace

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
        if (!status.ok || params.bDriveNumber >= m_devices.size() ||
            output.size() < kSendCmdOutHeadSize + kSectorSize) {
            return status;
        }
        RecordedSectors& device = m_devices[params.bDriveNumber];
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
    m_devices = {};
    auto inner = m_drives.open(platformId, driveNumber, status);
    if (!inner) {
        return nullptr;
    }
    return std::make_unique<Handle>(std::move(inner), m_devices);
}

std::string SaveRecordedSectors(const RecordedSectors& sectors, const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        return "cannot create " + folder.string() + ": " + error.message();
    }
    const std::pair<const char*, const RecordedSector*> files[] = {
        {RecordedSectors::kIdentifyFile, &sectors.identify},
        {RecordedSectors::kAttributesFile, &sectors.attributes},
        {RecordedSectors::kThresholdsFile, &sectors.thresholds},
    };
    for (const auto& [name, sector] : files) {
        if (!sector->bytes) {
            return std::string(name) + " was not read from the drive";
        }
    }
    // All three are written under new names first and take their names only when every one
    // of them is written, so a failure leaves the recording that was there whole.
    std::vector<std::unique_ptr<NewFileBeside>> written;
    for (const auto& [name, sector] : files) {
        const auto path = folder / name;
        struct stat existing {};
        if (::lstat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
            return "cannot write " + path.string() + ": " + std::strerror(EISDIR);
        }
        written.push_back(std::make_unique<NewFileBeside>(path));
        if (!written.back()->write(*sector->bytes)) {
            const int reason = errno;
            return "cannot write " + path.string() + ": " + std::strerror(reason);
        }
    }
    for (std::size_t i = 0; i < written.size(); ++i) {
        const auto path = folder / files[i].first;
        if (!written[i]->moveTo(path)) {
            const int reason = errno;
            return "cannot write " + path.string() + ": " + std::strerror(reason);
        }
    }
    return {};
}

} // namespace tovalin
