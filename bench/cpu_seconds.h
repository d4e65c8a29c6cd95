// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// CPU time used, user and system, as the benchmarks report it.

#include <sys/resource.h>

// Seconds of CPU used by this process (RUSAGE_SELF) or by its waited-for children
// (RUSAGE_CHILDREN).
inline double CpuSeconds(int who = RUSAGE_SELF)
{
    rusage usage{};
    ::getrusage(who, &usage);
    const auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}
