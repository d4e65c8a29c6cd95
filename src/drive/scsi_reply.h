// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a SAS/SCSI disk brought back for one command, however it was reached (SG_IO, the
// helper's transcript, a recording).

#include "drive_io.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tovalin {

// SAM status codes the drive layer tells apart.
inline constexpr std::uint8_t kScsiStatusGood = 0x00;
inline constexpr std::uint8_t kScsiStatusCheckCondition = 0x02;

// `status` fails when the command did not reach the drive or did not complete with GOOD; the
// SCSI status and the sense data then tell what the drive said, if it said anything.
struct ScsiReply {
    IoStatus status;
    std::uint8_t scsiStatus = kScsiStatusGood;
    std::vector<std::uint8_t> sense;
    std::size_t dataLength = 0; // bytes of the data-in buffer the drive filled
};

// The reply of a drive that completed the command with GOOD, filling `dataLength` bytes.
ScsiReply GoodScsiReply(std::size_t dataLength);

// The reply of a drive that answered with `scsiStatus` other than GOOD (CHECK CONDITION with
// `sense`, or another status without it); its failure text names the status, and for sense
// data the sense key, ASC and ASCQ, so a log says what the drive said.
ScsiReply RefusedScsiReply(std::uint8_t scsiStatus, std::span<const std::uint8_t> sense);

} // namespace tovalin
