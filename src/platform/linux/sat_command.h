// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One ATA command sent through the door to an open SCSI or block device as ATA PASS-THROUGH(16),
// and its outcome read from the SCSI status and sense data. The caller decides what may be
// sent: this sends what it is given.

#include "device_door.h"
#include "drive/drive_io.h"

#include <span>

namespace tovalin {

// `data` is the 512-byte block of a data-in command (the caller checks its size), empty for a
// command without data.
AtaReply SendAtaPassThrough(DoorHandle& door, const AtaTaskFile& registers, AtaTransfer transfer,
                            std::span<std::uint8_t> data);

} // namespace tovalin
