// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One SCSI command through SG_IO, with the answer's status fields as the kernel fills them. Both
// the ATA pass-through and the SAS/SCSI door send through it; each judges the answer its own way
// and decides beforehand what may be sent.

#include "device_door.h"

#include <cstdint>
#include <span>

namespace tovalin {

// How long one command may take before the kernel gives up on it.
inline constexpr unsigned kSatCommandTimeoutMs = 15000;

// Sends `cdb`; `dataIn` is the buffer the device fills (empty for no data), `sense` takes the
// sense data. Waits at most `timeoutMs`.
SgIoAnswer SendSgIo(int fd, std::span<const std::uint8_t> cdb, std::span<std::uint8_t> dataIn,
                    std::span<std::uint8_t> sense, unsigned timeoutMs);

} // namespace tovalin
