// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// File modes bind an ordinary user, not root. A test that needs a file or folder to be
// read-only runs its checks here: in a forked child that drops to the user "nobody" when the
// test runs as root, and as the test's own user otherwise.

#include <filesystem>
#include <functional>
#include <grp.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace tovalin::testing {

inline constexpr uid_t kNobody = 65534;

// Runs `work` in a child process as an ordinary user, after handing `folder` (and all in it)
// to that user. Returns what `work` returned: empty when all was well, else what went wrong.
inline std::string RunAsOrdinaryUser(const std::filesystem::path& folder,
                                     const std::function<std::string()>& work)
{
    const bool root = ::geteuid() == 0;
    if (root) {
        if (::chown(folder.c_str(), kNobody, kNobody) != 0) {
            return "cannot hand the folder to an ordinary user";
        }
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            if (::lchown(entry.path().c_str(), kNobody, kNobody) != 0) {
                return "cannot hand " + entry.path().string() + " to an ordinary user";
            }
        }
    }
    int channel[2];
    if (::pipe(channel) != 0) {
        return "no pipe";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        std::string result;
        if (root &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
            result = "cannot become an ordinary user";
        } else {
            try {
                result = work();
            } catch (const std::exception& e) {
                result = std::string("unexpected exception: ") + e.what();
            }
        }
        const ssize_t written = ::write(channel[1], result.data(), result.size());
        ::_exit(written == static_cast<ssize_t>(result.size()) ? 0 : 1);
    }
    ::close(channel[1]);
    std::string result;
    char buffer[4096];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
        result.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "the child process failed: " + result;
    }
    return result;
}

} // namespace tovalin::testing
