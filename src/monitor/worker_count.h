// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Counts workers that run on detached threads, so their owner can wait a bounded time for
// them and no longer. Shared with the workers, which outlive a waiting owner if they must.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tovalin {

class WorkerCount {
public:
    void started()
    {
        const std::lock_guard lock(m_mutex);
        ++m_running;
    }

    void finished()
    {
        const std::lock_guard lock(m_mutex);
        --m_running;
        m_idle.notify_all();
    }

    // True when no worker runs, after waiting at most `limit`.
    bool waitIdle(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(m_mutex);
        return m_idle.wait_for(lock, limit, [this] { return m_running == 0; });
    }

    int running()
    {
        const std::lock_guard lock(m_mutex);
        return m_running;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_idle;
    int m_running = 0;
};

} // namespace tovalin
