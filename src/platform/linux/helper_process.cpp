// SPDX-License-Identifier: GPL-3.0-or-later
#include "helper_process.h"

#include "error_text.h"
#include "fd_io.h"
#include "quiet_broken_pipe.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tovalin {

namespace {

constexpr const char* kNoRights =
    "Tovalin cannot read the drives' health without administrator rights: ";

// pkexec's own exit codes when it did not run the program. 127 is also its answer when the
// user could be allowed with a password but no authentication agent runs to ask for it (a
// desktop without one, a session without a terminal): pkexec says which on standard error.
constexpr int kPkexecDismissed = 126;
constexpr int kPkexecNotAuthorized = 127;

// Reads exactly `size` bytes before `deadline`: "" when done, else what went wrong.
std::string ReadAll(int fd, std::uint8_t* data, std::size_t size,
                    std::chrono::steady_clock::time_point deadline)
{
    std::size_t done = 0;
    while (done < size) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return "the helper did not answer in time";
        }
        pollfd wait{fd, POLLIN, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            continue; // the deadline is checked above
        }
        const ssize_t n = ::read(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return "the helper ended";
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
}

} // namespace

HelperProcess::HelperProcess(std::vector<std::string> command,
                             std::chrono::milliseconds firstAnswerTime,
                             std::chrono::milliseconds answerTime, EndReport reportEnd)
    : m_command(std::move(command)), m_firstAnswerTime(firstAnswerTime), m_answerTime(answerTime),
      m_reportEnd(std::move(reportEnd))
{
}

HelperProcess::~HelperProcess()
{
    const std::lock_guard lock(m_mutex);
    m_toHelper = UniqueFd(); // end of its input: it ends
    m_fromHelper = UniqueFd();
    if (m_pid > 0) {
        ::waitpid(m_pid, nullptr, WNOHANG); // a helper stuck in a drive is not waited for
    }
}

bool HelperProcess::start(std::string& problem)
{
    ++m_starts;
    // Said before pkexec is asked: pkexec answers a program that is not there with the exit
    // code of a refusal, and its own absence would read as a failed start of no program.
    std::error_code error;
    if (!std::filesystem::exists(m_command.front(), error)) {
        problem = m_command.front() + " is not there" +
                  (m_command.size() > 1 ? ": install the pkexec package" : "");
        return false;
    }
    // The launcher's first argument is the helper's path; what follows is the helper's own.
    if (m_command.size() > 1 && m_command[1].starts_with('/') &&
        !std::filesystem::exists(m_command[1], error)) {
        problem = "the helper program " + m_command[1] +
                  " is not there: build it (cmake --build build --target tovalin-helper) or "
                  "install the package";
        return false;
    }
    int toHelper[2];
    int fromHelper[2];
    if (::pipe2(toHelper, O_CLOEXEC) != 0) {
        problem = ErrnoText(errno);
        return false;
    }
    UniqueFd toRead(toHelper[0]);
    UniqueFd toWrite(toHelper[1]);
    if (::pipe2(fromHelper, O_CLOEXEC) != 0) {
        problem = ErrnoText(errno);
        return false;
    }
    UniqueFd fromRead(fromHelper[0]);
    UniqueFd fromWrite(fromHelper[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toRead.get(), 0);
    posix_spawn_file_actions_adddup2(&actions, fromWrite.get(), 1);
    std::vector<char*> argv;
    for (std::string& part : m_command) {
        argv.push_back(part.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    // The program is named by its absolute path: no search path is looked through.
    const int failed = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        problem = m_command.front() + ": " + ErrnoText(failed);
        return false;
    }
    m_pid = pid;
    m_toHelper = std::move(toWrite);
    m_fromHelper = std::move(fromRead);
    m_answered = false;
    return true;
}

std::string HelperProcess::stop(const std::string& reason)
{
    m_toHelper = UniqueFd(); // end of its input: it ends
    m_fromHelper = UniqueFd();
    std::string why = reason;
    if (m_pid > 0) {
        // A helper that ended has exited, or does so in a moment (pkexec after a refusal):
        // its exit code says why. One stuck in a drive is not waited for longer.
        int status = 0;
        pid_t reaped = 0;
        for (int tries = 0; tries < 50 && reaped == 0; ++tries) {
            reaped = ::waitpid(m_pid, &status, WNOHANG);
            if (reaped == 0) {
                ::usleep(20 * 1000);
            }
        }
        if (reaped == m_pid && WIFEXITED(status)) {
            if (WEXITSTATUS(status) == kPkexecDismissed) {
                why = "the authentication was cancelled";
            } else if (WEXITSTATUS(status) == kPkexecNotAuthorized) {
                why = "the user is not allowed to read them, or no authentication agent ran to "
                      "ask for the password";
            }
        }
        m_pid = -1;
    }
    return why;
}

void HelperProcess::end(const std::string& reason)
{
    m_reason = kNoRights + stop(reason);
    if (!m_reported && m_reportEnd) {
        m_reported = true;
        m_reportEnd(m_reason);
    }
}

std::optional<DoorAnswer> HelperProcess::exchange(const DoorRequest& given, std::string& problem,
                                                  bool& strayAnswer)
{
    strayAnswer = false;
    DoorRequest request = given;
    request.sequence = ++m_sequence;
    const auto bytes = request.encode();
    const bool sent = [&] {
        const QuietBrokenPipe quiet; // a helper that has ended is a failed read, not our end
        return WriteAll(m_toHelper.get(), bytes.data(), bytes.size());
    }();
    if (!sent) {
        problem = "the helper ended";
        return std::nullopt;
    }
    const auto deadline =
        std::chrono::steady_clock::now() + (m_answered ? m_answerTime : m_firstAnswerTime);
    std::array<std::uint8_t, kDoorAnswerHeaderSize> header{};
    problem = ReadAll(m_fromHelper.get(), header.data(), header.size(), deadline);
    if (!problem.empty()) {
        return std::nullopt;
    }
    if (!std::equal(bytes.begin(), bytes.end(), header.begin())) {
        // An answer left over from an earlier request: whatever follows is out of step too.
        strayAnswer = true;
        problem = "the helper's answer was not for the request sent";
        return std::nullopt;
    }
    const std::uint32_t size = DoorAnswerBodySize(header);
    if (size > kMaxDoorAnswerBody) {
        problem = "the helper's answer is too large";
        return std::nullopt;
    }
    std::vector<std::uint8_t> body(size);
    problem = ReadAll(m_fromHelper.get(), body.data(), body.size(), deadline);
    if (!problem.empty()) {
        return std::nullopt;
    }
    auto answer = DecodeDoorAnswer(request, body, problem);
    if (answer) {
        m_answered = true;
    }
    return answer;
}

std::optional<DoorRequest> HelperProcess::inThisHelper(const DoorRequest& request,
                                                       std::string& problem, bool& strayAnswer,
                                                       bool& helperAtFault)
{
    strayAnswer = false;
    helperAtFault = false;
    const auto found = m_opened.find(request.handle);
    if (found == m_opened.end()) {
        problem = "the drive is not open";
        return std::nullopt;
    }
    OpenedDevice& device = found->second;
    if (device.start != m_starts) {
        const auto again = exchange(device.open, problem, strayAnswer);
        if (!again) {
            helperAtFault = true;
            return std::nullopt;
        }
        if (!again->status.ok || again->name != device.name) {
            problem = again->status.ok ? "the drive is no longer the one the read began with"
                                       : again->status.systemText;
            return std::nullopt;
        }
        device.start = m_starts;
        device.inHelper = again->handle;
    }
    DoorRequest sent = request;
    sent.handle = device.inHelper;
    return sent;
}

std::optional<DoorAnswer> HelperProcess::ask(const DoorRequest& request, std::string& problem)
{
    const bool opening =
        request.kind == DoorRequestKind::Open || request.kind == DoorRequestKind::DiskBytes;
    if (opening && !DoorRequest::inRange(request.driveNumber)) {
        // The helper ends on a request it refuses: never sent, and no start used up for it.
        problem = "the drive number is out of range";
        return std::nullopt;
    }
    const std::lock_guard lock(m_mutex);
    if (request.kind == DoorRequestKind::Close) {
        const auto found = m_opened.find(request.handle);
        if (found != m_opened.end() && found->second.start == m_starts && m_toHelper.valid()) {
            DoorRequest close = request;
            close.handle = found->second.inHelper;
            bool strayAnswer = false;
            exchange(close, problem, strayAnswer); // a helper that fails it lets it go as it ends
        }
        if (found != m_opened.end()) {
            m_opened.erase(found);
        }
        return DoorAnswer{};
    }
    for (;;) {
        if (!m_toHelper.valid()) {
            if (m_starts >= kMostStarts) {
                problem = m_reason;
                return std::nullopt;
            }
            std::string why;
            if (!start(why)) {
                end(why);
                problem = m_reason;
                return std::nullopt;
            }
        }
        bool strayAnswer = false;
        bool helperAtFault = true;
        std::optional<DoorAnswer> answer;
        const std::optional<DoorRequest> sent =
            opening ? std::optional(request)
                    : inThisHelper(request, problem, strayAnswer, helperAtFault);
        if (sent) {
            answer = exchange(*sent, problem, strayAnswer);
        } else if (!helperAtFault) {
            return std::nullopt; // the device, not the helper, is at fault
        }
        if (answer) {
            if (request.kind == DoorRequestKind::Open && answer->status.ok) {
                m_opened[++m_lastHandle] = {request, answer->name, m_starts, answer->handle};
                answer->handle = m_lastHandle;
            }
            return answer;
        }
        if (strayAnswer && m_starts < kMostStarts) {
            // The helper is out of step, not the drive at fault: a fresh one is asked the same
            // request, within the starts allowed.
            stop(problem);
            continue;
        }
        // Whatever went wrong, this helper is done: a late answer would answer the next
        // request.
        end(problem);
        problem = m_reason;
        return std::nullopt;
    }
}

} // namespace tovalin
