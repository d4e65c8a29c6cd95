// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Hands calls from any thread to the thread of a receiver object, as queued calls. The
// receiver can be let go of at any time: later calls are then dropped instead of reaching
// an object that is gone.

#include <QObject>
#include <functional>
#include <mutex>

namespace tovalin {

class WindowThreadPost {
public:
    explicit WindowThreadPost(QObject* receiver) : m_receiver(receiver) {}

    // Queues `call` to run on the receiver's thread; dropped when the receiver was let go of.
    void post(std::function<void()> call)
    {
        // Under the lock, so the receiver cannot go while the call is being queued.
        const std::lock_guard lock(m_mutex);
        if (m_receiver != nullptr) {
            QMetaObject::invokeMethod(m_receiver, std::move(call), Qt::QueuedConnection);
        }
    }

    // Called on the receiver's thread before the receiver goes.
    void letGo()
    {
        const std::lock_guard lock(m_mutex);
        m_receiver = nullptr;
    }

private:
    std::mutex m_mutex;
    QObject* m_receiver;
};

} // namespace tovalin
