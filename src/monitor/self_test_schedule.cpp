// SPDX-License-Identifier: GPL-3.0-or-later
#include "self_test_schedule.h"

#include <algorithm>

namespace tovalin {

namespace {

// The test that is due, if any: the extended one first, since it also does the short one's work.
std::optional<SelfTestKind> DueTest(const ScheduledTestRecord& record, std::int64_t now)
{
    if (record.lastShort == 0 && record.lastExtended == 0) {
        return SelfTestKind::Short; // a drive new to the schedule starts with a short test
    }
    if (now - record.lastExtended >= kExtendedTestPeriod) {
        return SelfTestKind::Extended;
    }
    if (now - std::max(record.lastShort, record.lastExtended) >= kShortTestPeriod) {
        return SelfTestKind::Short;
    }
    return std::nullopt;
}

} // namespace

ScheduleDecision DecideScheduledTest(const SchedulePreference& preference,
                                     const ScheduledTestRecord& record, std::int64_t now,
                                     int localHour, bool active)
{
    ScheduleDecision decision;
    decision.record = record;
    if (preference.schedule == TestSchedule::Never) {
        decision.record.waitingSince = 0;
        return decision;
    }
    const std::optional<SelfTestKind> due = DueTest(record, now);
    // A test becomes due at the hour picked; one already waiting goes on waiting past it.
    if (!due || (record.waitingSince == 0 && localHour != preference.hour)) {
        return decision;
    }
    decision.kind = *due;
    if (!active) {
        if (record.waitingSince != 0 && now - record.waitingSince >= kLongestWait) {
            decision.step = ScheduleStep::LeaveOut;
        } else {
            decision.step = ScheduleStep::Wait;
            if (record.waitingSince == 0) {
                decision.record.waitingSince = now;
            }
            return decision;
        }
    } else {
        decision.step = ScheduleStep::Start;
    }
    // Started or left out, the period begins anew; a drive's first test starts its month too.
    const bool first = record.lastShort == 0 && record.lastExtended == 0;
    decision.record.waitingSince = 0;
    decision.record.lastShort = now;
    if (*due == SelfTestKind::Extended || first) {
        decision.record.lastExtended = now;
    }
    return decision;
}

} // namespace tovalin
