// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Which disk a row shows. A drive number is a place in the sorted list of whole disks, so a
// disk that comes or goes moves the numbers of the others: "drive 2" may name another disk at
// the next read. A row is therefore bound to its disk by what the disk says of itself, and
// every read is checked against that binding before anything of it is shown, alerted on or
// stored.

#include "drive/smart_result.h"

#include <string>

namespace tovalin {

struct DriveBinding {
    std::string serial;
    std::string model;
    // The kernel's name of the device ("sdb") when it was bound. The kernel keeps a disk's
    // name while the disk stays, even when the numbers of the others move, so the name tells
    // apart two disks that cannot be told apart otherwise.
    std::string deviceName;

    // Whether the read it was bound from named any disk at all.
    bool empty() const { return serial.empty() && model.empty() && deviceName.empty(); }
};

// What a read shown under a row whose disk is no longer the one its number names says instead.
inline constexpr const char* kDriveChangedText =
    "The drive changed: the disks were numbered anew and are being read again";

DriveBinding BindingOf(const TSmartResult& read);

// Whether `read` may be shown as the disk `binding` names. A read that names no disk at all
// (it failed before the drive identified itself) carries nothing of another disk: it stays the
// failed read it is. A disk with a serial number is known by it and its model; one without is
// known by its model and the kernel's name of its device, the best there is: two such disks of
// one model differ in nothing else, and the name lasts as long as the disk stays attached.
// Where either side has no name (a read replayed from a recording made without one), the model
// is all there is to go by.
bool IsSameDrive(const DriveBinding& binding, const TSmartResult& read);

} // namespace tovalin
