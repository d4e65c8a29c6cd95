// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Which log sectors a read of an ATA drive's logs asks for, and in which order: one rule for
// the helper, which sends the commands, and for the reader, which decodes what came back, so
// that the reader's replay of the helper's answer meets every command where it expects it.

#include "ata_log_support.h"
#include "ata_task_file.h"
#include "command_records.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace tovalin {

// Whether IDENTIFY data is a packet device's (word 0 bit 15, set by IDENTIFY PACKET DEVICE):
// an optical drive, which keeps no S.M.A.R.T. logs. Told from the data, which the helper and
// the reader's replay see alike.
inline bool IsPacketDeviceIdentify(std::span<const std::uint8_t, kSectorSize> identify)
{
    return (identify[1] & 0x80) != 0;
}

// Sends `command` to the drive, its data into `sector`; whether it succeeded.
using LogSectorSender = std::function<bool(AtaCommand command, Sector& sector)>;

struct AtaLogSectors {
    // The command whose answer each sector is; nothing when no read of that log succeeded.
    std::optional<AtaCommand> selfTestFrom;
    Sector selfTest{};
    std::optional<AtaCommand> errorsFrom;
    Sector errors{};
};

// For the self-test log, then the error log: the first page of the extended log where the
// drive supports READ LOG EXT (48-bit failing addresses), else, or when that read fails (the
// drive need not keep every extended log), the SMART log where the drive keeps it.
AtaLogSectors ReadAtaLogSectors(const AtaLogSupport& support, const LogSectorSender& send);

} // namespace tovalin
