// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Every key path and value name of the settings, spelled here and nowhere else.

#include "drive/attribute_names.h"
#include "key_path.h"

#include <string_view>

namespace tovalin::layout {

// The program's key; drive keys are its sub-keys, named by the drive's model text.
inline const KeyPath SettingsKey = KeyPath::parse("\\SOFTWARE\\Quaren corporation\\Tovalin\\Mon");

// The last counts of damaged media of the drive with serial number `serial`, beside the
// monitor's key (not in it, where every key is a drive's): a value per counter, its decimal
// text (REG_SZ, as a count may pass 32 bits).
inline KeyPath MediaCountsKey(std::string_view serial)
{
    return KeyPath::parse("\\SOFTWARE\\Quaren corporation\\Tovalin\\Media counts").child(serial);
}

// What the scheduled self-tests keep of the drive with serial number `serial`, beside the
// monitor's key: when its tests ran (seconds since the epoch, decimal text), when the outcome of
// the last one is due, and what its logs held when last looked at.
inline KeyPath SelfTestsKey(std::string_view serial)
{
    return KeyPath::parse("\\SOFTWARE\\Quaren corporation\\Tovalin\\Self-tests").child(serial);
}
inline constexpr std::string_view LastShortTest = "LastShort";
inline constexpr std::string_view LastExtendedTest = "LastExtended";
inline constexpr std::string_view TestWaitingSince = "WaitingSince";
inline constexpr std::string_view TestOutcomeAt = "OutcomeAt";
inline constexpr std::string_view SeenSelfTests = "SeenSelfTests";
inline constexpr std::string_view SeenErrorCount = "SeenErrors";

// The key of one drive: the model text is one key name, whatever characters it holds.
inline KeyPath DriveKey(std::string_view modelText)
{
    return SettingsKey.child(modelText);
}

// Values in SettingsKey. The drive's model text also names a value there: the colour of its
// tray temperature icon.
inline constexpr std::string_view MessageWhenStart = "MessageWhenStart";
inline constexpr std::string_view Log = "Log";
inline constexpr std::string_view AutoRun = "AutoRun";
inline constexpr std::string_view RTimer = "RTimer";
inline constexpr std::string_view SMTPServer = "SMTPServer";
inline constexpr std::string_view Port = "Port";
inline constexpr std::string_view Subject = "Subject";
inline constexpr std::string_view FromMail = "FromMail";
inline constexpr std::string_view ToMail = "ToMail";
inline constexpr std::string_view UsePassword = "usepassword";
inline constexpr std::string_view Username = "Username";
inline constexpr std::string_view Password = "Password";
// The fixed key of the password scrambler, "start multiplier addend"; built-in when absent.
inline constexpr std::string_view PasswordKey = "PasswordKey";
// 1 lets the mail log in over a connection that is not encrypted (an old local relay without
// TLS); off when absent: a password otherwise never goes out in clear.
inline constexpr std::string_view AllowPlainLogin = "AllowPlainLogin";
// 1 (or absent) lets sleeping drives sleep: the poll and the health check ask an ATA drive's
// power mode first and leave a drive in standby unread; 0 reads every drive every time.
inline constexpr std::string_view DontWakeSleepingDrives = "DontWakeSleepingDrives";
// 1 (or absent) lets idle disks spin down: a rotating disk nobody used since its last read is
// not read until it is used or "IdleReadMinutes" have passed; 0 reads every disk every poll.
inline constexpr std::string_view LetIdleDisksSpinDown = "LetIdleDisksSpinDown";
// Minutes between two reads of an idle disk, 1 to 1440; 30 when absent.
inline constexpr std::string_view IdleReadMinutes = "IdleReadMinutes";
// The life used, in percent (1 to 100), at or above which an NVMe drive's wear is shown as a
// media problem; 90 when absent.
inline constexpr std::string_view WearLevel = "WearLevel";
// How often the health check raises a problem that has not changed: 0 (or absent) at every
// check, 1 once a day, 2 only when it changes.
inline constexpr std::string_view RepeatUnchangedProblems = "RepeatUnchangedProblems";

// The scheduled self-tests: 0 (or absent) never, 1 a short test weekly and an extended one
// monthly (self_test_schedule.h), at the hour "SelfTestHour" (0 to 23, 3 when absent).
inline constexpr std::string_view ScheduledSelfTests = "ScheduledSelfTests";
inline constexpr std::string_view SelfTestHour = "SelfTestHour";

// Values in a drive key. Every other value there is named by an attribute and holds the
// action for it.
inline constexpr std::string_view TemperatureAction = kTemperatureAttributeName;
inline constexpr std::string_view TemperatureLimit = "Temperature";
inline constexpr std::string_view CreateRegDone = "CreateReg";
// The action for the drive's own verdict turning to failing; "Show message" when absent, so a
// drive that says it is failing is never passed over in silence. No attribute has this name.
inline constexpr std::string_view VerdictAction = "Drive's own verdict";

// Defaults of values that are absent.
inline constexpr int DefaultTrayColour = 65535; // yellow: red 255, green 255, blue 0
inline constexpr int DefaultPort = 25;

} // namespace tovalin::layout
