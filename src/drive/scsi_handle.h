// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The door to a SAS/SCSI disk. It carries one command descriptor block that the drive layer
// built (scsi_cdb.h) and brings back the data the drive returned and, when it refused or
// failed the command, its sense data. A platform sends only the commands PermittedScsiCommand
// recognises, so nothing but the reporting commands of scsi_cdb.h reaches a disk through it.

#include "scsi_reply.h"

#include <cstdint>
#include <span>
#include <string>

namespace tovalin {

class ScsiHandle {
public:
    virtual ~ScsiHandle() = default;

    // Sends `cdb`; `data` is the data-in buffer, as long as the CDB's allocation length.
    virtual ScsiReply execute(std::span<const std::uint8_t> cdb, std::span<std::uint8_t> data) = 0;

    // The platform's name of the disk this handle reached ("sdc"), as DriveHandle::deviceName().
    virtual std::string deviceName() const { return {}; }
};

} // namespace tovalin
