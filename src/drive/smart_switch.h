// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one rule by which a read switches a drive's S.M.A.R.T. reporting on: only where it is
// off, so a read changes no drive's state otherwise. The read and the helper that runs a
// read's commands with the rights both follow it, so their commands stay the same.

#include "command_records.h"

#include <cstdint>
#include <span>

namespace tovalin {

// Whether IDENTIFY says an ATA device (word 0 bit 15 clear; a packet device is never switched)
// supports S.M.A.R.T. but has it switched off: word 82 bit 0 (supported) and word 85 bit 0
// (enabled), each trusted only when its block of words says it is valid (bits 15-14 of word 83,
// resp. 87, are 01), as ATA/ATAPI-5 and later lay them out. A drive that cannot tell is left
// as it is.
bool SmartSupportedButOff(std::span<const std::uint8_t, kSectorSize> identify);

} // namespace tovalin
