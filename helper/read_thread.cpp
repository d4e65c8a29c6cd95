// SPDX-License-Identifier: GPL-3.0-or-later
#include "read_thread.h"

#include "platform/linux/error_text.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <new>
#include <pthread.h>

namespace tovalin {

namespace {

// A read runs a handful of commands and notes them in a transcript: far below this.
constexpr std::size_t kReadStackBytes = 512 * 1024;

// Entry point of the new thread, with the signature pthread_create demands. It takes over the
// function object StartReadThread allocated, so `work` and whatever it captured are destroyed on
// this thread once it has run.
void* RunWork(void* given)
{
    const std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(given));
    (*work)(); // the caller's work catches its own exceptions
    // The thread is detached, so nobody can join it to collect a result.
    return nullptr;
}

// The attributes of a read thread, released on every path.
class ThreadAttributes {
public:
    ThreadAttributes() { m_error = ::pthread_attr_init(&m_attributes); }
    ~ThreadAttributes()
    {
        // Attributes whose initialisation failed must not be destroyed.
        if (m_error == 0) {
            ::pthread_attr_destroy(&m_attributes);
        }
    }
    ThreadAttributes(const ThreadAttributes&) = delete;
    ThreadAttributes& operator=(const ThreadAttributes&) = delete;

    int error() const { return m_error; }
    pthread_attr_t* get() { return &m_attributes; }

private:
    pthread_attr_t m_attributes{};
    int m_error = 0;
};

} // namespace

std::string StartReadThread(std::function<void()> work)
{
    const std::string failed = "The helper could not start the read: ";
    ThreadAttributes attributes;
    if (attributes.error() != 0) {
        return failed + ErrnoText(attributes.error());
    }
    // A size below the system's minimum would be refused with EINVAL, so the larger of the two is
    // asked for: with a minimum of 16384, 524288 wins.
    int error = ::pthread_attr_setstacksize(
        attributes.get(), std::max<std::size_t>(kReadStackBytes, PTHREAD_STACK_MIN));
    if (error == 0) {
        error = ::pthread_attr_setdetachstate(attributes.get(), PTHREAD_CREATE_DETACHED);
    }
    if (error != 0) {
        return failed + ErrnoText(error);
    }
    auto* owned = new (std::nothrow) std::function<void()>(std::move(work));
    if (owned == nullptr) {
        return failed + ErrnoText(ENOMEM);
    }
    pthread_t thread{};
    // Ownership of `owned` passes to RunWork only when this succeeds, and from then on it must not
    // be touched here. On failure RunWork never starts, so the object is deleted below.
    error = ::pthread_create(&thread, attributes.get(), RunWork, owned);
    if (error != 0) {
        delete owned;
        return failed + ErrnoText(error);
    }
    return {};
}

} // namespace tovalin
