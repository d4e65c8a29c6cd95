// SPDX-License-Identifier: GPL-3.0-or-later
#include "self_test_runs.h"

#include <thread>

namespace tovalin {

// Runs each drive command on a detached thread and posts the answer back through the window. The
// threads hold Shared, not this object, so they can outlive it.
SelfTestRuns::SelfTestRuns(std::shared_ptr<SelfTestStarter> starter, QObject* parent)
    : QObject(parent), m_shared(std::make_shared<Shared>(this, std::move(starter)))
{
}

SelfTestRuns::~SelfTestRuns()
{
    m_shared->window.letGo();
    m_shared->workers.waitIdle(std::chrono::seconds(1));
}

void SelfTestRuns::start(int driveNumber, SelfTestKind kind, OnStarted onStarted)
{
    // Counted before the thread exists, so waitIdle right after start cannot miss it.
    m_shared->workers.started();
    std::thread([shared = m_shared, driveNumber, kind, onStarted = std::move(onStarted)] {
        SelfTestStart started;
        // An exception leaving the thread would end the program; here it becomes a failed status.
        try {
            started = shared->starter->start(driveNumber, kind);
        } catch (const std::exception& e) {
            started.status = IoStatus::failure(e.what());
        }
        shared->window.post([onStarted, started] { onStarted(started); });
        shared->workers.finished();
    }).detach();
}

bool SelfTestRuns::waitIdle(std::chrono::milliseconds limit) const
{
    return m_shared->workers.waitIdle(limit);
}

} // namespace tovalin
