// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One SCSI command through SG_IO, with the answer's status fields as the kernel fills them. Both
// the ATA pass-through and the SAS/SCSI door send through it; each judges the answer its own way
// and decides beforehand what may be sent.

#include <cstddef>
#include <cstdint>
#include <span>

namespace tovalin {

struct SgIoAnswer {
    int error = 0; // the ioctl's errno when it failed; the fields below are then unset
    std::uint8_t status = 0;
    std::uint16_t hostStatus = 0;
    std::uint16_t driverStatus = 0;
    int residual = 0;
    std::size_t senseLength = 0; // of `sense`, as the kernel wrote it
};

// Sends `cdb`; `dataIn` is the buffer the device fills (empty for no data), `sense` takes the
// sense data. Waits at most `timeoutMs`.
SgIoAnswer SendSgIo(int fd, std::span<std::uint8_t> cdb, std::span<std::uint8_t> dataIn,
                    std::span<std::uint8_t> sense, unsigned timeoutMs);

} // namespace tovalin
