// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the benchmarks measure of the program running in them: the longest time the event loop
// was held (a precise 10 ms timer notes how late each of its ticks comes), with and without the
// time the machine's other processes kept it from running, CPU time and peak memory.

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <fstream>
#include <sys/resource.h>

class EventLoopProbe {
public:
    static constexpr qint64 kIntervalMs = 10;

    EventLoopProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(static_cast<int>(kIntervalMs));
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 hold = m_sinceLast.restart() - kIntervalMs;
            const qint64 waited = RunQueueWaitNs();
            m_longestHoldMs = std::max(m_longestHoldMs, hold);
            m_longestOwnHoldMs =
                std::max(m_longestOwnHoldMs, hold - (waited - m_lastWaitNs) / 1'000'000);
            m_lastWaitNs = waited;
        });
        m_lastWaitNs = RunQueueWaitNs();
        m_sinceLast.start();
        m_timer.start();
    }

    qint64 longestHoldMs() const { return m_longestHoldMs; }
    // The same less the time the thread stood ready to run while other processes had the
    // processors: on a busy machine the scheduler holds the loop too, and that is not the
    // program's doing.
    qint64 longestOwnHoldMs() const { return m_longestOwnHoldMs; }

private:
    // Nanoseconds this thread has spent waiting on a run queue (the kernel's schedstat).
    static qint64 RunQueueWaitNs()
    {
        std::ifstream in("/proc/thread-self/schedstat");
        long long running = 0;
        long long waiting = 0;
        in >> running >> waiting;
        return waiting;
    }

    QTimer m_timer;
    QElapsedTimer m_sinceLast;
    qint64 m_longestHoldMs = 0;
    qint64 m_longestOwnHoldMs = 0;
    qint64 m_lastWaitNs = 0;
};

// CPU time and peak resident memory of this process so far.
struct ProcessUsage {
    double cpuSeconds = 0;
    long peakKiB = 0;

    static ProcessUsage now()
    {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const auto seconds = [](const timeval& t) {
            return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
        };
        return {seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_maxrss};
    }
};
