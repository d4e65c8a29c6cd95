// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The commands of one read of a SAS/SCSI disk, in order: the standard INQUIRY; when it was
// answered, VPD 00h and, when listed there, VPD 80h; READ CAPACITY(16); LOG SENSE of page 00h
// and, when the temperature page is listed, of 00h/FFh; then only the listed pages of 2Fh,
// 0Dh, 0Dh/01h, 0Eh, 02h, 03h, 05h, 06h, 10h and 15h; and the grown defect list's header. Only
// the two lists are looked into, to choose what follows; every other answer is kept as it came.
// The drive layer's read and the root helper walk the same commands, so the window's replay of
// the helper's transcript meets each command where the read expects it.

#include "scsi_cdb.h"
#include "scsi_supported_pages.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace tovalin {

using ScsiBytes = std::vector<std::uint8_t>;

// Sends one CDB with a data-in buffer of `allocation` bytes: the data the drive returned, or
// nothing when the command failed or the drive refused it.
using ScsiAsk = std::function<std::optional<ScsiBytes>(const ScsiCdb& cdb, std::size_t allocation)>;

struct ScsiAnswers {
    std::optional<ScsiBytes> inquiry;
    std::optional<ScsiBytes> serialNumber;
    std::optional<ScsiBytes> capacity;
    std::optional<ScsiBytes> grownDefects;
    std::map<std::pair<std::uint8_t, std::uint8_t>, ScsiBytes> logPages; // by page, subpage

    const ScsiBytes* logPage(ScsiLogPageCode page, std::uint8_t subpage = 0) const;
};

// Walks the commands; stops after the INQUIRY when it was not answered.
ScsiAnswers WalkScsiRead(const ScsiAsk& ask);

} // namespace tovalin
