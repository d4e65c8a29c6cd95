// SPDX-License-Identifier: GPL-3.0-or-later
#include "drive_workers.h"

#include "drive/power_mode.h"
#include "drive/smart_reader.h"
#include "window_thread_post.h"
#include "worker_count.h"

#include <thread>

namespace tovalin {

// Each call to read() or run() starts one detached thread with its own reference to this block, so
// the block can outlive the DriveWorkers object. The worker talks to the drives itself and hands
// every outcome to the window thread through post(). The worker count ties the two sides together,
// as waitIdle() and the destructor can only wait on it.
struct DriveWorkers::Shared {
    Shared(QObject* receiver, std::shared_ptr<DriveIo> drives)
        : window(receiver), drives(std::move(drives))
    {
    }

    WindowThreadPost window;
    std::shared_ptr<DriveIo> drives;
    WorkerCount workers;

    void post(std::function<void()> call) { window.post(std::move(call)); }
};

DriveWorkers::DriveWorkers(QObject* receiver, std::shared_ptr<DriveIo> drives)
    : m_shared(std::make_shared<Shared>(receiver, std::move(drives)))
{
}

DriveWorkers::~DriveWorkers()
{
    m_shared->window.letGo();
    waitIdle(std::chrono::seconds(1));
}

void DriveWorkers::read(std::vector<DriveRead> drives, OnResult onResult, OnDone onDone)
{
    // Counted before the thread exists: counted inside it, a waitIdle() right after this call
    // could find no worker and return true too early.
    m_shared->workers.started();
    std::thread([shared = m_shared, drives = std::move(drives), onResult = std::move(onResult),
                 onDone = std::move(onDone)] {
        for (std::size_t index = 0; index < drives.size(); ++index) {
            const int n = drives[index].driveNumber;
            // A new one for each drive, so the next read cannot overwrite a result still queued;
            // left empty, it means asleep.
            auto result = std::make_shared<std::optional<TSmartResult>>();
            try {
                if (!drives[index].unlessAsleep ||
                    !Sleeps(CheckPowerMode(*shared->drives, n).mode)) {
                    result->emplace();
                    std::string errorText;
                    ReadSmartResult(*shared->drives, n, **result, errorText);
                }
            } catch (...) {
                // Also turns a throw from the power check into a failed read, which would
                // otherwise pass for a sleeping drive.
                result->emplace(); // out of memory: a failed read
                ResetSmartResult(**result);
            }
            shared->post([onResult, index, n, result] { onResult(index, n, *result); });
        }
        shared->post(onDone);
        // Comes after the last post, so an idle count means everything was posted, though perhaps
        // not yet run.
        shared->workers.finished();
    }).detach();
}

void DriveWorkers::run(std::function<std::function<void()>()> work)
{
    m_shared->workers.started();
    std::thread([shared = m_shared, work = std::move(work)] {
        shared->post(work());
        shared->workers.finished();
    }).detach();
}

bool DriveWorkers::waitIdle(std::chrono::milliseconds limit) const
{
    return m_shared->workers.waitIdle(limit);
}

int DriveWorkers::running() const
{
    return m_shared->workers.running();
}

} // namespace tovalin
