// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Start-up reads the drives on workers and returns at once; the tests that look at what it
// built wait for it here, on the event loop.

#include "monitor/monitor_engine.h"

#include <QEventLoop>
#include <QTimer>
#include <chrono>

namespace tovalin::testing {

// Runs the event loop until `engine` emits `signal` (or has already: `done`), at most `limit`.
template <typename Signal>
bool WaitFor(MonitorEngine& engine, Signal signal, bool done, std::chrono::milliseconds limit)
{
    if (done) {
        return true;
    }
    QEventLoop loop;
    bool emitted = false;
    QObject::connect(&engine, signal, &loop, [&] {
        emitted = true;
        loop.quit();
    });
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    loop.exec();
    return emitted;
}

// Waits until the start-up, begun already or begun by a deferred call, has finished.
inline bool WaitForStartUp(MonitorEngine& engine,
                           std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    return WaitFor(engine, &MonitorEngine::startUpFinished, engine.startedUp(), limit);
}

// Start-up and the default settings, as the window runs them, waited for.
inline bool StartUpAndWait(MonitorEngine& engine,
                           std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    engine.startUp();
    if (!WaitForStartUp(engine, limit)) {
        return false;
    }
    engine.writeDefaultSettings(); // its end always comes through the event loop
    return WaitFor(engine, &MonitorEngine::defaultSettingsWritten, false, limit);
}

} // namespace tovalin::testing
