#pragma once

// What the benchmarks measure of the program running in them: the longest time the event loop
// was held (a precise 10 ms timer notes how late each of its ticks comes), CPU time and peak
// memory.

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <sys/resource.h>

class EventLoopProbe {
public:
    static constexpr qint64 kIntervalMs = 10;

    EventLoopProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(static_cast<int>(kIntervalMs));
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longestHoldMs = std::max(m_longestHoldMs, m_sinceLast.restart() - kIntervalMs);
        });
        m_sinceLast.start();
        m_timer.start();
    }

    qint64 longestHoldMs() const { return m_longestHoldMs; }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceLast;
    qint64 m_longestHoldMs = 0;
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
