// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The scheduled self-tests of the watched drives (self_test_schedule.h), and what comes of every
// test: some minutes after a test was started the drive's logs are read again, once the drive is
// in use, and a test it failed, or errors it logged since the last look, run the action chosen for
// the drive's own verdict and go to the event log. Blocking work (the logs read, the start, which
// through the helper may wait for an administrator's password) runs on a thread of its own.

#include "drive/disk_activity.h"
#include "drive/drive_io.h"
#include "drive/drive_logs.h"
#include "drive/self_test_starter.h"
#include "monitor_context.h"
#include "self_test_schedule.h"
#include "window_thread_post.h"
#include "worker_count.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace tovalin {

struct ScheduledSelfTestParts {
    std::shared_ptr<DriveIo> drives;            // the logs are read through it
    std::shared_ptr<SelfTestStarter> starter;   // none: no test is ever started
    std::shared_ptr<DiskActivity> activity;     // none: every drive counts as in use
    std::function<std::int64_t()> now;          // seconds since the epoch
    std::function<int(std::int64_t)> localHour; // the hour of a time on the local clock
    std::function<void(const std::string& title, const std::string& description)> logEvent;
};

class ScheduledSelfTests : public QObject {
    Q_OBJECT

public:
    // How often the schedule looks at the drives.
    static constexpr std::chrono::minutes kLookInterval{5};
    // How long after a test's own estimate its outcome is looked for.
    static constexpr std::int64_t kOutcomeMargin = 10 * 60;

    ScheduledSelfTests(MonitorContext& context, ScheduledSelfTestParts parts,
                       QObject* parent = nullptr);
    ~ScheduledSelfTests() override;

    // Looks every kLookInterval from now on.
    void startLooking();
    // One look at every watched drive: the tests due are started, the outcomes due looked for.
    void look();

    bool waitIdle(std::chrono::milliseconds limit) const;

signals:
    // A look's work is done (for tests: the effects of look() are in place).
    void settled();

private:
    struct Work;
    void run(int driveNumber, const std::string& serial, ScheduleStep step, SelfTestKind kind);
    void finish(const Work& work);
    bool active(int driveNumber, const std::string& serial);

    MonitorContext& m_context;
    ScheduledSelfTestParts m_parts;
    QTimer m_timer;
    std::map<std::string, std::uint64_t> m_lastIo; // by serial number
    std::set<std::string> m_busy;                  // serial numbers with work on a thread
    std::shared_ptr<WindowThreadPost> m_window;
    std::shared_ptr<WorkerCount> m_workers;
};

} // namespace tovalin
