// SPDX-License-Identifier: GPL-3.0-or-later
#include "problem_memory.h"

namespace tovalin {

// Decides whether a problem is raised at this check by comparing it with what was remembered when
// the same drive and attribute were last raised; a problem with no entry, or with a changed state
// or raw value, is raised under every setting.
bool ProblemMemory::raiseNow(const Problem& problem, RepeatProblems repeat,
                             MonitorClock::time_point now)
{
    const auto key = std::make_pair(problem.drive, problem.attribute);
    const auto found = m_raised.find(key);
    const bool unchanged = found != m_raised.end() && found->second.state == problem.state &&
                           found->second.raw == problem.raw;
    bool raise = true;
    if (unchanged && repeat == RepeatProblems::OnlyWhenChanged) {
        raise = false;
    } else if (unchanged && repeat == RepeatProblems::OnceADay) {
        raise = now - found->second.at >= std::chrono::hours(24);
    }
    // A problem held back leaves its entry untouched, so the 24 hours run from the last raise and
    // not from the last check.
    if (raise) {
        m_raised[key] = {problem.state, problem.raw, now};
    }
    return raise;
}

} // namespace tovalin
