#include "drive_workers.h"

#include "drive/smart_reader.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace tovalin {

struct DriveWorkers::Shared {
    std::mutex mutex;
    mutable std::condition_variable idle;
    QObject* receiver = nullptr;
    std::shared_ptr<DriveIo> drives;
    int running = 0;

    // Queues `call` to the receiver's thread, unless the receiver is gone. Under the lock, so
    // the receiver cannot go while the call is being queued.
    void post(std::function<void()> call)
    {
        const std::lock_guard lock(mutex);
        if (receiver != nullptr) {
            QMetaObject::invokeMethod(receiver, std::move(call), Qt::QueuedConnection);
        }
    }
};

DriveWorkers::DriveWorkers(QObject* receiver, std::shared_ptr<DriveIo> drives)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->receiver = receiver;
    m_shared->drives = std::move(drives);
}

DriveWorkers::~DriveWorkers()
{
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->receiver = nullptr;
    }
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
