// SPDX-License-Identifier: GPL-3.0-or-later
#include "linux_drive_models.h"

#include "block_devices.h"
#include "drive/ata_string.h"
#include "drive/blank_trim.h"
#include "drive/command_records.h"
#include "drive/drive_identity.h"
#include "drive/nvme_reader.h"
#include "drive/sector_layout.h"
#include "sysfs_file.h"
#include "udev_properties.h"

#include <iterator>
#include <vector>

namespace tovalin {

namespace {

// The ATA Information VPD page carries the drive's IDENTIFY data from byte 60.
constexpr std::size_t kVpd89IdentifyOffset = 60;
// Byte 1 of a VPD page holds its page code, which modelFromVpd compares with this before it uses
// the rest.
constexpr std::uint8_t kVpd89PageCode = 0x89;

// Turns blank text into nothing, so that a source answering with blanks alone counts as having no
// model and cannot win over a later one.
std::optional<std::string> nonEmpty(std::string text)
{
    text = TrimBlanks(text);
    if (text.empty()) {
        return std::nullopt;
    }
    return text;
}

} // namespace

LinuxDriveModels::LinuxDriveModels(DriveIo& drives, std::filesystem::path sysBlock,
                                   PropertySource udev)
    : m_drives(drives), m_sysBlock(std::move(sysBlock)), m_udev(std::move(udev))
{
    // Calling an empty std::function throws, and the catch in GetDriveModel would turn that into
    // an empty name for every drive it finds, so the default is filled in here.
    if (!m_udev) {
        m_udev = UdevBlockProperty;
    }
}

std::string LinuxDriveModels::GetDriveModel(int driveNumber)
{
    // One catch covers the whole search: an exception from any source ends it with an empty name
    // instead of moving on to the next source.
    try {
        const auto name = DriveName(driveNumber, m_sysBlock);
        if (!name) {
            return {};
        }
        // udev writes a blank in this property as an escape such as \x20, so the text is decoded
        // first and trimmed afterwards; the other way round, padding would survive the trim.
        if (const auto encoded = m_udev(*name, "ID_MODEL_ENC")) {
            if (auto model = nonEmpty(DecodeUdevEscapes(*encoded))) {
                return *model;
            }
        }
        for (const auto& model :
             {modelFromVpd(*name), modelFromDrive(driveNumber), modelFromSysfs(*name)}) {
            if (model) {
                return *model;
            }
        }
    } catch (...) {
        // A lookup that cannot answer names no drive.
    }
    return {};
}

std::optional<std::string> LinuxDriveModels::modelFromVpd(const std::string& name) const
{
    const std::string text =
        ReadSysfsFile(m_sysBlock / name / "device" / "vpd_pg89", kVpd89IdentifyOffset + kSectorSize)
            .value_or("");
    const std::vector<std::uint8_t> page(text.begin(), text.end());
    // A file that could not be read arrives here as an empty page and fails the size test. That
    // test must come first, since page[1] exists only once it has passed.
    if (page.size() < kVpd89IdentifyOffset + kSectorSize || page[1] != kVpd89PageCode) {
        return std::nullopt;
    }
    const auto identify = std::span(page).subspan(kVpd89IdentifyOffset, kSectorSize);
    return nonEmpty(DecodeAtaString(
        IdentifyWords(identify, IdentifyTexts::kModelFirst, IdentifyTexts::kModelLast)));
}

// Asks the drive itself, by the route its kind needs. The error text, serial number and size that
// come along are dropped, because a failure here only means that this source has no model.
std::optional<std::string> LinuxDriveModels::modelFromDrive(int driveNumber) const
{
    if (m_drives.driveKind(driveNumber) == DriveKind::Nvme) {
        TSmartResult identity;
        std::string error;
        if (!ReadNvmeIdentity(m_drives, driveNumber, identity, error)) {
            return std::nullopt;
        }
        return nonEmpty(identity.ModelNumber);
    }
    std::string error, model, serial;
    std::int64_t totalBytes = 0;
    if (!GetDriveIdentity(m_drives, driveNumber, error, model, serial, totalBytes)) {
        return std::nullopt;
    }
    return nonEmpty(model);
}

std::optional<std::string> LinuxDriveModels::modelFromSysfs(const std::string& name) const
{
    // A file that cannot be read becomes empty text, which nonEmpty turns into nothing.
    return nonEmpty(ReadSysfsFile(m_sysBlock / name / "device" / "model", 256).value_or(""));
}

} // namespace tovalin
