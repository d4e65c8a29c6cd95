// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// When a drive's scheduled self-test runs. With the schedule on, a drive gets a short test once a
// week and an extended test once a month (30 days; the extended test counts as that week's short
// one; a drive new to the schedule starts with a short test, and its month with it), started at
// the hour the user picked. A drive nobody uses at that hour (idle, or asleep)
// is not woken for it: the test waits for the drive's next activity, at most a day, and is left
// out for that period after that.

#include "drive/self_test_command.h"

#include <cstdint>
#include <optional>

namespace tovalin {

enum class TestSchedule : std::int32_t {
    Never = 0, // the default
    ShortWeeklyExtendedMonthly = 1,
};

struct SchedulePreference {
    TestSchedule schedule = TestSchedule::Never;
    int hour = 3; // local time, 0 to 23
};

inline constexpr std::int64_t kShortTestPeriod = 7 * 24 * 3600;
inline constexpr std::int64_t kExtendedTestPeriod = 30 * 24 * 3600;
inline constexpr std::int64_t kLongestWait = 24 * 3600;

// What the schedule keeps of one drive, by its serial number: seconds since the epoch, 0 for
// never.
struct ScheduledTestRecord {
    std::int64_t lastShort = 0;    // the last short or extended test started, or left out
    std::int64_t lastExtended = 0; // the last extended test started, or left out
    std::int64_t waitingSince = 0; // a due test waits for the drive's activity since then

    bool operator==(const ScheduledTestRecord&) const = default;
};

enum class ScheduleStep {
    Nothing, // no test is due
    Start,   // start `kind` now
    Wait,    // a test is due but the drive is idle: wait for its activity
    LeaveOut // the drive stayed idle a whole day: this period's test is left out
};

struct ScheduleDecision {
    ScheduleStep step = ScheduleStep::Nothing;
    SelfTestKind kind = SelfTestKind::Short;
    // The record as it is after the step (the start, the wait or the leaving out noted).
    ScheduledTestRecord record;
};

// The step for a drive at `now` (seconds since the epoch) and `localHour` (0 to 23, the hour of
// `now` on the local clock), `active` when the drive was used since the monitor last looked.
ScheduleDecision DecideScheduledTest(const SchedulePreference& preference,
                                     const ScheduledTestRecord& record, std::int64_t now,
                                     int localHour, bool active);

} // namespace tovalin
