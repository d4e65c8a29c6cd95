#include "drive_workers.h"

#include "drive/smart_reader.h"
#include "window_thread_post.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace tovalin {

struct DriveWorkers::Shared {
    Shared(QObject* receiver, std::shared_ptr<DriveIo> drives)
        : window(receiver), drives(std::move(drives))
    {
    }

    WindowThreadPost window;
    std::shared_ptr<DriveIo> drives;
    std::mutex mutex;
    mutable std::condition_variable idle;
    int running = 0;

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

void DriveWorkers::read(std::vector<int> driveNumbers, OnResult onResult, OnDone onDone)
{
    {
        const std::lock_guard lock(m_shared->mutex);
        ++m_shared->running;
    }
    std::thread([shared = m_shared, driveNumbers = std::move(driveNumbers),
                 onResult = std::move(onResult), onDone = std::move(onDone)] {
        for (const int n : driveNumbers) {
            auto result = std::make_shared<TSmartResult>();
            std::string errorText;
            try {
                ReadSmartResult(*shared->drives, n, *result, errorText);
            } catch (...) {
                ResetSmartResult(*result); // out of memory: a failed read
            }
            shared->post([onResult, n, result] { onResult(n, *result); });
        }
        shared->post(onDone);
        const std::lock_guard lock(shared->mutex);
        --shared->running;
        shared->idle.notify_all();
    }).detach();
}

bool DriveWorkers::waitIdle(std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_shared->mutex);
    return m_shared->idle.wait_for(lock, limit, [this] { return m_shared->running == 0; });
}

int DriveWorkers::running() const
{
    const std::lock_guard lock(m_shared->mutex);
    return m_shared->running;
}

} // namespace tovalin
