// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Whether the health check raises a problem again. A drive that keeps one bad attribute would
// otherwise bring the same pop-up or mail at every check for as long as it runs; the user
// chooses how often an unchanged problem comes back. A problem is unchanged while the same
// drive has the same attribute in the same state with the same raw value.

#include "monitor_clock.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace tovalin {

enum class RepeatProblems {
    EveryCheck = 0,      // as often as the health check runs
    OnceADay = 1,        // again 24 hours after it was last raised
    OnlyWhenChanged = 2, // again only once its state or its raw value changed
};

class ProblemMemory {
public:
    struct Problem {
        std::string drive;     // the drive's serial number, or its number when it has none
        std::string attribute; // its name, and its slot: two slots may share a name
        std::string state;
        std::int64_t raw = 0;
    };

    // True when `problem` is to be raised at `now` under `repeat`; a problem raised is
    // remembered from then on.
    bool raiseNow(const Problem& problem, RepeatProblems repeat, MonitorClock::time_point now);

private:
    struct Raised {
        std::string state;
        std::int64_t raw = 0;
        MonitorClock::time_point at;
    };
    std::map<std::pair<std::string, std::string>, Raised> m_raised;
};

} // namespace tovalin
