// SPDX-License-Identifier: GPL-3.0-or-later
#include "history_recorder.h"

#include <utility>

namespace tovalin {

// Passes samples from its callers to one writer thread through a job list under a mutex. store()
// appends and wakes the thread, which takes the whole list and writes it with the mutex free, so
// callers do not wait for the disk. The thread is the last member, so all that run() uses exists
// before it starts.
HistoryRecorder::HistoryRecorder(std::filesystem::path settingsFile,
                                 std::function<void(const std::string&)> onProblem)
    : m_history(std::move(settingsFile)), m_onProblem(std::move(onProblem)),
      m_thread([this] { run(); })
{
}

HistoryRecorder::~HistoryRecorder()
{
    {
        const std::lock_guard lock(m_mutex);
        // Set under the mutex: otherwise the thread could miss the wake-up between its test and
        // its sleep, and join() would hang.
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void HistoryRecorder::store(const std::string& serial, HistorySample sample,
                            std::map<std::int32_t, std::string> names, std::int64_t minimumGap)
{
    {
        const std::lock_guard lock(m_mutex);
        m_jobs.push_back({serial, std::move(sample), std::move(names), minimumGap});
    }
    m_changed.notify_all();
}

bool HistoryRecorder::waitIdle(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_mutex);
    // An empty list is not enough, as run() empties it before it writes.
    return m_changed.wait_for(lock, limit, [this] { return m_jobs.empty() && !m_busy; });
}

void HistoryRecorder::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        if (m_jobs.empty()) {
            return; // stopping, with everything stored
        }
        const std::vector<HistoryEntry> jobs = std::exchange(m_jobs, {});
        m_busy = true;
        lock.unlock();
        std::string problem;
        try {
            m_history.add(jobs);
        } catch (const std::exception& e) {
            problem = e.what();
        }
        if (!problem.empty() && problem != m_lastProblem && m_onProblem) {
            m_onProblem(problem);
        }
        // A success clears it: failing twice, succeeding, then failing alike reports two problems,
        // not three.
        m_lastProblem = problem;
        lock.lock();
        m_busy = false;
        m_changed.notify_all();
    }
}

} // namespace tovalin
