// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The sqlite3 shell holding a database locked against readers too (exclusive locking mode,
// an exclusive transaction that has read), as another program working on the file would,
// for `hold` and then letting go by itself.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace tovalin::testing {

class SqliteShellLock {
public:
    // Returns once the lock is held.
    SqliteShellLock(const std::filesystem::path& file, std::chrono::seconds hold)
    {
        int output[2];
        if (::pipe(output) != 0) {
            return;
        }
        const std::string script = "(printf 'PRAGMA locking_mode = EXCLUSIVE;\\nBEGIN EXCLUSIVE;\\n"
                                   "SELECT 4242 FROM sqlite_schema LIMIT 1;\\n'; sleep " +
                                   std::to_string(hold.count()) + ") | exec sqlite3 '" +
                                   file.string() + "'";
        m_child = ::fork();
        if (m_child == 0) {
            ::setpgid(0, 0); // its own group: the pipeline goes with it
            ::dup2(output[1], 1);
            ::close(output[0]);
            ::close(output[1]);
            ::execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(output[1]);
        // The shell answers the read once it holds the lock.
        std::string seen;
        char buffer[64];
        for (ssize_t n; seen.find("4242") == std::string::npos &&
                        (n = ::read(output[0], buffer, sizeof buffer)) > 0;) {
            seen.append(buffer, static_cast<std::size_t>(n));
        }
        m_holding = seen.find("4242") != std::string::npos;
        ::close(output[0]);
    }
    SqliteShellLock(const SqliteShellLock&) = delete;
    SqliteShellLock& operator=(const SqliteShellLock&) = delete;
    ~SqliteShellLock()
    {
        if (m_child > 0) {
            ::kill(-m_child, SIGKILL);
            ::waitpid(m_child, nullptr, 0);
        }
    }

    bool holding() const { return m_holding; }

private:
    pid_t m_child = -1;
    bool m_holding = false;
};

} // namespace tovalin::testing
