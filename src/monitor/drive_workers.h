// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Drive reads on threads of their own, with the results handed back to the window thread as
// queued calls carrying values. A worker never holds the window: when the receiver goes, the
// results still on their way are dropped, and a worker stuck in a drive keeps only its own
// shared state (and the drive access) alive until it returns.

#include "drive/drive_io.h"
#include "drive/smart_result.h"

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tovalin {

// One drive for a worker to read.
struct DriveRead {
    int driveNumber = 0;
    // Ask the drive's power mode first and leave it unread when it is asleep, so that a
    // background read does not spin it up.
    bool unlessAsleep = false;
};

class DriveWorkers {
public:
    // `index` is the read's place in the list given to read(); `result` is nothing for a drive
    // left unread because it sleeps.
    using OnResult = std::function<void(std::size_t index, int driveNumber,
                                        const std::optional<TSmartResult>& result)>;
    using OnDone = std::function<void()>;

    DriveWorkers(QObject* receiver, std::shared_ptr<DriveIo> drives);
    DriveWorkers(const DriveWorkers&) = delete;
    DriveWorkers& operator=(const DriveWorkers&) = delete;
    // Lets go of the receiver and waits up to a second for running workers, no longer.
    ~DriveWorkers();

    // Reads `drives` in order on a new thread; `onResult` runs on the receiver's thread for
    // each of them, then `onDone` once.
    void read(std::vector<DriveRead> drives, OnResult onResult, OnDone onDone);

    // Runs `work` on a new thread, and the call it returns on the receiver's thread.
    void run(std::function<std::function<void()>()> work);

    // Waits until no worker runs, at most `limit`; true when none runs.
    bool waitIdle(std::chrono::milliseconds limit) const;
    int running() const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

} // namespace tovalin
