// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The helper as a child process: started on the first request (through pkexec, which asks
// for the rights), spoken to over two pipes, one request at a time. When it cannot be started
// or ends, the reason is reported once; it is started again at most once, and after that every
// read fails with that reason. A helper whose answer is not for the request sent is out of step
// for good: it is let go and the request asked again of a new one, within the same starts.

#include "helper_door.h"
#include "unique_fd.h"

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tovalin {

class HelperProcess final : public DoorLink {
public:
    using EndReport = std::function<void(const std::string& reason)>;

    // `command`: the absolute path of the program to start, then its arguments. The first
    // answer may wait `firstAnswerTime` (the user may be typing a password), later ones
    // `answerTime`.
    HelperProcess(std::vector<std::string> command, std::chrono::milliseconds firstAnswerTime,
                  std::chrono::milliseconds answerTime, EndReport reportEnd);
    // Closes the helper's input, which ends it.
    ~HelperProcess() override;

    // The handles given to this side are this link's own: a helper started again opens each
    // device again when a command names it, and a device that is no longer the drive it was
    // (another name) fails, so a read goes on across a new helper or fails, never mixes disks.
    std::optional<DoorAnswer> ask(const DoorRequest& request, std::string& problem) override;

    static constexpr int kMostStarts = 2;

private:
    bool start(std::string& problem);
    // Lets the helper go: why it went, from `reason` or its launcher's exit code.
    std::string stop(const std::string& reason);
    // Lets the helper go, and says why once.
    void end(const std::string& reason);
    // One request and its answer. `strayAnswer`: the answer read was not for this request.
    std::optional<DoorAnswer> exchange(const DoorRequest& request, std::string& problem,
                                       bool& strayAnswer);
    // The request as this helper takes it: the handle it gave for the device the request's
    // handle names, opening the device in it first when it was opened in an earlier helper.
    // `helperAtFault`: it failed for want of an answer, not for what the device said.
    std::optional<DoorRequest> inThisHelper(const DoorRequest& request, std::string& problem,
                                            bool& strayAnswer, bool& helperAtFault);

    struct OpenedDevice {
        DoorRequest open;
        std::string name;
        int start = 0;              // the start of the helper that holds it open
        std::uint32_t inHelper = 0; // its handle there
    };

    std::vector<std::string> m_command;
    std::chrono::milliseconds m_firstAnswerTime;
    std::chrono::milliseconds m_answerTime;
    EndReport m_reportEnd;

    std::mutex m_mutex;
    pid_t m_pid = -1;
    UniqueFd m_toHelper;
    UniqueFd m_fromHelper;
    int m_starts = 0;
    std::map<std::uint32_t, OpenedDevice> m_opened;
    std::uint32_t m_lastHandle = 0;
    std::uint16_t m_sequence = 0;
    bool m_answered = false;
    bool m_reported = false;
    std::string m_reason;
};

} // namespace tovalin
