// SPDX-License-Identifier: GPL-3.0-or-later
#include "drive_binding.h"

namespace tovalin {

// Takes a disk's identifying texts from a read and compares them with a later read's, the serial
// number before the device name.
DriveBinding BindingOf(const TSmartResult& read)
{
    return {read.SerialNumber, read.ModelNumber, read.DeviceName};
}

bool IsSameDrive(const DriveBinding& binding, const TSmartResult& read)
{
    const DriveBinding other = BindingOf(read);
    if (other.empty()) {
        return true;
    }
    // A serial on one side is enough to decide here, so a disk with one never matches a disk
    // without.
    if (!binding.serial.empty() || !other.serial.empty()) {
        return binding.serial == other.serial && binding.model == other.model;
    }
    return binding.model == other.model &&
           (binding.deviceName.empty() || other.deviceName.empty() ||
            binding.deviceName == other.deviceName);
}

} // namespace tovalin
