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
#include <vector>

namespace tovalin {

class DriveWorkers {
public:
    // `index` is the read's place in the list given to read().
    using OnResult =
        std::function<void(std::size_t index, int driveNumber, const TSmartResult& result)>;
    using OnDone = std::function<void()>;

    DriveWorkers(QObject* receiver, std::shared_ptr<DriveIo> drives);
    DriveWorkers(const DriveWorkers&) = delete;
    DriveWorkers& operator=(const DriveWorkers&) = delete;
    // Lets go of the receiver and waits up to a second for running workers, no longer.
    ~DriveWorkers();

    // Reads `driveNumbers` in order on a new thread; `onResult` runs on the receiver's thread
    // for each read, then `onDone` once.
    void read(std::vector<int> driveNumbers, OnResult onResult, OnDone onDone);

    // Waits until no worker runs, at most `limit`; true when none runs.
    bool waitIdle(std::chrono::milliseconds limit) const;
    int running() const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

} // namespace tovalin
