// SPDX-License-Identifier: GPL-3.0-or-later
#include "scsi_disk.h"

#include "drive/blank_trim.h"
#include "sysfs_file.h"

#include <cctype>
#include <string_view>

namespace tovalin {

namespace {

// A folder of the device path that belongs to an ATA port ("ata3") or a USB device ("usb2").
bool isAtaOrUsbFolder(std::string_view folder)
{
    for (const std::string_view prefix : {"ata", "usb"}) {
        // The strict size comparison keeps the index in range for a folder named just "ata", and
        // the digit test passes over names such as "atapi".
        if (folder.size() > prefix.size() && folder.starts_with(prefix) &&
            std::isdigit(static_cast<unsigned char>(folder[prefix.size()])) != 0) {
            return true;
        }
    }
    return false;
}

} // namespace

bool IsScsiDisk(const std::string& name, const std::filesystem::path& sysBlock)
{
    if (!name.starts_with("sd")) {
        return false;
    }
    const std::filesystem::path device = sysBlock / name / "device";
    const auto read = ReadSysfsFile(device / "vendor", 64);
    const std::string vendor = read ? TrimBlanks(*read) : std::string();
    // The kernel's ATA layer reports "ATA" as the vendor of its disks. A missing or blank vendor
    // is refused too.
    if (vendor.empty() || vendor == "ATA") {
        return false;
    }
    std::error_code error;
    // "device" is a link; only its resolved path shows the parent folders, where a USB bridge with
    // a vendor name of its own is found out.
    const std::filesystem::path path = std::filesystem::canonical(device, error);
    if (error) {
        return false;
    }
    for (const auto& folder : path) {
        if (isAtaOrUsbFolder(folder.string())) {
            return false;
        }
    }
    return true;
}

} // namespace tovalin
