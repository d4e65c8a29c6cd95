// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "drive/smart_result.h"
#include "media_watch.h"
#include "monitor_context.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace tovalin {

// Gives the fresh read of a drive number; nothing when the drive sleeps and was left unread,
// which the check passes over as if the drive were not watched this run.
using DriveReader = std::function<std::optional<TSmartResult>(int driveNumber)>;

// The health-status check: for every watched drive, its fresh read, the temperature check,
// then the stored action of every attribute in a bad state. Equal pop-ups are shown once per
// run, a drive's attributes with "Send mail" share one mail, and a shutdown or restart on its
// way ends the run.
void SmartMessage(MonitorContext& context, const DriveReader& readDrive);

// Runs, once, the action stored for the attribute whose count grew on the drive of `row`: a
// pop-up headed by the drive ("Reallocated Sector Count grew from 63 to 65"), a mail naming
// the drive and its serial number, a shutdown or restart as the health check does it, or
// nothing.
void ActOnMediaGrowth(MonitorContext& context, int row, const std::string& serial,
                      const MediaGrowth& growth);

// Runs, once, the action stored as `valueName` in the drive key of `row` for `text`, a report
// on that drive, as ActOnMediaGrowth does; `whenAbsent` when no action is stored (nothing, when
// there is none).
void ActOnDriveReport(MonitorContext& context, int row, const std::string& serial,
                      std::string_view valueName, const std::string& text,
                      std::optional<std::string_view> whenAbsent);

} // namespace tovalin
