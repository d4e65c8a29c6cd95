// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Another process that holds an exclusive transaction on a SQLite database, as a second
// program writing the settings at length would.

#include "settings/sqlite_connection.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tovalin::testing {

class DatabaseLockHolder {
public:
    // Returns once the lock is held. It is let go after `hold`, or when this object goes.
    explicit DatabaseLockHolder(const std::filesystem::path& file,
                                std::chrono::milliseconds hold = std::chrono::hours(1))
    {
        int ready[2];
        if (::pipe(ready) != 0) {
            return;
        }
        m_child = ::fork();
        if (m_child == 0) {
            ::close(ready[0]);
            try {
                SqliteConnection connection(file.string());
                connection.execute("BEGIN EXCLUSIVE");
                connection.execute("PRAGMA user_version = 0"); // a write inside the transaction
                if (::write(ready[1], "1", 1) != 1) {
                    ::_exit(1);
                }
                std::this_thread::sleep_for(hold);
                connection.execute("ROLLBACK");
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        char byte = 0;
        m_holding = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    DatabaseLockHolder(const DatabaseLockHolder&) = delete;
    DatabaseLockHolder& operator=(const DatabaseLockHolder&) = delete;
    ~DatabaseLockHolder()
    {
        if (m_child > 0) {
            ::kill(m_child, SIGKILL);
            ::waitpid(m_child, nullptr, 0);
        }
    }

    bool holding() const { return m_holding; }
    // Waits until the holder let the lock go by itself.
    void waitUntilReleased()
    {
        if (m_child > 0) {
            ::waitpid(m_child, nullptr, 0);
            m_child = -1;
        }
    }

private:
    pid_t m_child = -1;
    bool m_holding = false;
};

} // namespace tovalin::testing
