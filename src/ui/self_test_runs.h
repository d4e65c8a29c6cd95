// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Self-tests started from the window, each on a thread of its own: through the helper the
// first start waits for an administrator's password, and the window goes on meanwhile.

#include "drive/self_test_starter.h"
#include "monitor/window_thread_post.h"
#include "monitor/worker_count.h"

#include <QObject>
#include <functional>
#include <memory>

namespace tovalin {

class SelfTestRuns : public QObject {
    Q_OBJECT

public:
    using OnStarted = std::function<void(const SelfTestStart& started)>;

    explicit SelfTestRuns(std::shared_ptr<SelfTestStarter> starter, QObject* parent = nullptr);
    // Drops every answer still to come; a start still waiting for its password is left to end
    // on its own.
    ~SelfTestRuns() override;

    // Starts (or stops) `kind` on drive `driveNumber`; `onStarted` runs on this object's thread.
    void start(int driveNumber, SelfTestKind kind, OnStarted onStarted);

    bool waitIdle(std::chrono::milliseconds limit) const;

private:
    struct Shared {
        explicit Shared(QObject* receiver, std::shared_ptr<SelfTestStarter> given)
            : window(receiver), starter(std::move(given))
        {
        }
        WindowThreadPost window;
        std::shared_ptr<SelfTestStarter> starter;
        WorkerCount workers;
    };
    std::shared_ptr<Shared> m_shared;
};

} // namespace tovalin
