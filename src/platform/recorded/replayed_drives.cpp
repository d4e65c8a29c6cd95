// SPDX-License-Identifier: GPL-3.0-or-later
#include "replayed_drives.h"

#include "drive/ata_string.h"
#include "drive/byte_reader.h"
#include "drive/fixed_disk_size.h"
#include "drive/nvme_decoder.h"
#include "drive/sector_layout.h"

namespace tovalin {

namespace {

// These are word indexes, while ByteReader is given byte offsets, hence the doubling at each use:
// word 83 is read at byte 166 and word 100 at byte 200.
constexpr std::size_t kCommandSetWord = 83;
constexpr std::uint16_t kLba48Supported = 1u << 10;
constexpr std::size_t kLba48SectorsWord = 100;

// The user-addressable size in bytes that IDENTIFY data gives: the 48-bit sector count of
// words 100-103 when the drive supports 48-bit addressing, else words 60-61; 512-byte sectors.
std::int64_t IdentifyCapacityBytes(const Sector& identify)
{
    const ByteReader reader(identify);
    if (reader.u16(kCommandSetWord * 2) & kLba48Supported) {
        // Six bytes from offset 200 make the 48-bit count. Its largest value times 512 stays below
        // 2^57, so the product fits a signed 64-bit size; 1,953,525,168 sectors give
        // 1,000,204,886,016 bytes.
        const std::uint64_t sectors = reader.unsignedNumber(kLba48SectorsWord * 2, 6);
        // A drive that sets the 48-bit flag but reports a zero count falls through to the older
        // size words.
        if (sectors != 0) {
            return static_cast<std::int64_t>(sectors * 512);
        }
    }
    return IdentifyTotalBytes(identify);
}

} // namespace

ReplayedDrives::ReplayedDrives(const std::vector<std::filesystem::path>& folders)
{
    // The folder's index is the drive number. Each pass must add exactly one entry to m_identities
    // and set one drive in m_io, even when nothing could be loaded; skipping a folder would shift
    // the number of every later drive.
    for (std::size_t n = 0; n < folders.size(); ++n) {
        RecordedDrive drive;
        std::optional<Identity> identity;
        std::vector<std::string> problems;
        if (RecordedNvme::isIn(folders[n])) {
            RecordedNvme nvme = RecordedNvme::load(folders[n]);
            problems = {nvme.identify.problem, nvme.smartLog.problem};
            if (nvme.identify.bytes) {
                TSmartResult decoded;
                DecodeNvmeIdentity(*nvme.identify.bytes, decoded);
                // A controller that does not tell its total capacity has no recorded size.
                identity = Identity{decoded.ModelNumber, decoded.TotalBytes > 0
                                                             ? std::optional(decoded.TotalBytes)
                                                             : std::nullopt};
            }
            // The move comes after decoding, because the identity is read from the page held in
            // nvme.
            drive.nvme = std::move(nvme);
        } else {
            RecordedSectors sectors = RecordedSectors::load(folders[n]);
            problems = {sectors.identify.problem, sectors.attributes.problem,
                        sectors.thresholds.problem};
            if (sectors.identify.bytes) {
                const Sector& identify = *sectors.identify.bytes;
                identity =
                    Identity{DecodeAtaString(IdentifyWords(identify, IdentifyTexts::kModelFirst,
                                                           IdentifyTexts::kModelLast)),
                             IdentifyCapacityBytes(identify)};
            }
            // An ATA recording always becomes device 0 of its drive. The reference to the IDENTIFY
            // sector above is out of use by now, so the move is harmless to it.
            drive.devices[0] = std::move(sectors);
        }
        // The loaders leave one text per file, empty when there is nothing to report, so only the
        // others are kept, with the folder in front.
        for (const std::string& problem : problems) {
            if (!problem.empty()) {
                m_problems.push_back(folders[n].string() + ": " + problem);
            }
        }
        m_io->setDrive(static_cast<int>(n), std::move(drive));
        m_identities.push_back(std::move(identity));
    }
}

std::string ReplayedDrives::GetDriveModel(int driveNumber)
{
    // The range test has to come first, as it guards the index. A drive whose IDENTIFY data was
    // not loaded then gives an empty text, just like a number that has no folder.
    if (driveNumber < 0 || driveNumber >= static_cast<int>(m_identities.size()) ||
        !m_identities[static_cast<std::size_t>(driveNumber)]) {
        return {};
    }
    return m_identities[static_cast<std::size_t>(driveNumber)]->model;
}

std::unique_ptr<DiskSizeIo> ReplayedDrives::openDisk(int driveNumber)
{
    if (driveNumber < 0 || driveNumber >= static_cast<int>(m_identities.size())) {
        return nullptr;
    }
    const auto& identity = m_identities[static_cast<std::size_t>(driveNumber)];
    // The identity and its size are separate optionals: an NVMe drive can have a model and still
    // no size, and then there is nothing to open.
    if (!identity || !identity->bytes) {
        return nullptr;
    }
    return std::make_unique<FixedDiskSize>(*identity->bytes);
}

} // namespace tovalin
