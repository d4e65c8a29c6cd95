// SPDX-License-Identifier: GPL-3.0-or-later
#include "ata_log_reads.h"

namespace tovalin {

namespace {

// Tries the extended read when the drive supports it, then the SMART read when the drive keeps
// that log, and returns the command that succeeded. Both attempts share one sector, so it is
// zeroed when neither succeeds and nothing of a failed read stays behind.
std::optional<AtaCommand> ReadOne(bool extended, AtaCommand extendedRead, bool kept,
                                  AtaCommand smartRead, Sector& sector, const LogSectorSender& send)
{
    if (extended && send(extendedRead, sector)) {
        return extendedRead;
    }
    if (kept && send(smartRead, sector)) {
        return smartRead;
    }
    sector.fill(0);
    return std::nullopt;
}

} // namespace

AtaLogSectors ReadAtaLogSectors(const AtaLogSupport& support, const LogSectorSender& send)
{
    AtaLogSectors logs;
    // Each log falls back on its own, so the two sectors may come from different kinds of read.
    logs.selfTestFrom =
        ReadOne(support.generalPurposeLogging, AtaCommand::ReadLogExtSelfTest, support.selfTestLog,
                AtaCommand::SmartReadSelfTestLog, logs.selfTest, send);
    logs.errorsFrom = ReadOne(support.generalPurposeLogging, AtaCommand::ReadLogExtErrors,
                              support.errorLog, AtaCommand::SmartReadErrorLog, logs.errors, send);
    return logs;
}

} // namespace tovalin
