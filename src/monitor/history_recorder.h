// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Stores history samples on a thread of its own, in the order they came: a write waits for the
// disk and perhaps for another program's lock on the settings, and the window must not. The
// samples that wait meanwhile (every drive's, at the top of the hour) go in one transaction.

#include "history_sampler.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace tovalin {

class HistoryRecorder final : public HistorySink {
public:
    // `onProblem` runs on the recorder's thread with a store's failure, once while it lasts.
    HistoryRecorder(std::filesystem::path settingsFile,
                    std::function<void(const std::string& problem)> onProblem);
    // Stores what was handed in already, then ends the thread.
    ~HistoryRecorder() override;

    void store(const std::string& serial, HistorySample sample,
               std::map<std::int32_t, std::string> names, std::int64_t minimumGap) override;
    // Waits until every sample handed in so far is stored or failed; false when `limit` passed.
    bool waitIdle(std::chrono::milliseconds limit);

private:
    void run();

    DriveHistory m_history;
    std::function<void(const std::string&)> m_onProblem;
    std::string m_lastProblem;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<HistoryEntry> m_jobs;
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace tovalin
