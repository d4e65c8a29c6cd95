// SPDX-License-Identifier: GPL-3.0-or-later
#include "helper_server.h"

#include "drive_commands.h"
#include "platform/linux/fd_io.h"
#include "read_thread.h"

#include <algorithm>
#include <cerrno>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <unistd.h>

namespace tovalin {

namespace {

// The answer for a read that cannot be done: its first step fails with `text`.
Transcript FailedRead(const HelperRequest& request, const HelperDrives& drives,
                      const std::string& text)
{
    TranscriptStep step;
    step.ok = false;
    step.systemText = text;
    step.second = request.driveNumber;
    if (request.kind == HelperRequestKind::DiskSize) {
        step.kind = StepKind::DiskBytes;
    } else if (request.kind == HelperRequestKind::SelfTest) {
        step.kind = StepKind::SelfTest;
        step.code = static_cast<std::uint8_t>(request.test);
    } else if (drives.drives.driveKind(request.driveNumber) == DriveKind::Nvme) {
        step.kind = StepKind::OpenNvme;
    } else if (drives.drives.driveKind(request.driveNumber) == DriveKind::Scsi &&
               request.kind == HelperRequestKind::ReadDrive) {
        step.kind = StepKind::OpenScsi;
    } else {
        step.kind = StepKind::Open;
    }
    return Transcript{{step}};
}

// The drives whose last request is still running past its time limit, stuck in the drive. A new
// request for such a drive is answered at once rather than given a thread of its own: a drive
// that hangs for good would otherwise gather one stuck thread per poll in this process.
class StuckDrives {
public:
    // False when `driveNumber` is still stuck; else notes it as busy.
    bool begin(std::uint32_t driveNumber)
    {
        const std::lock_guard lock(m_mutex);
        return m_busy.insert(driveNumber).second;
    }
    void end(std::uint32_t driveNumber)
    {
        const std::lock_guard lock(m_mutex);
        m_busy.erase(driveNumber);
    }

private:
    std::mutex m_mutex;
    std::set<std::uint32_t> m_busy;
};

// What the helper's threads share with reads that may outlive its loop.
struct ServedDrives {
    explicit ServedDrives(HelperDrives given) : drives(std::move(given)) {}
    HelperDrives drives;
    StuckDrives stuck;
};

// The answer to a request that may be served: the read runs on a thread of its own, so one that
// hangs in the drive is left there, and this one answers and goes on.
Transcript Serve(const HelperRequest& request, const std::shared_ptr<ServedDrives>& shared,
                 std::chrono::milliseconds limit)
{
    HelperDrives& drives = shared->drives;
    const bool selfTest = request.kind == HelperRequestKind::SelfTest;
    if (selfTest != (drives.selfTests != nullptr)) {
        return FailedRead(request, drives,
                          selfTest ? "Refused: this helper was started to read the drives, and "
                                     "starting a self-test needs an authorization of its own"
                                   : "Refused: this helper was started for self-tests only");
    }
    const std::string refused = drives.refusal ? drives.refusal(request.driveNumber) : "";
    if (!refused.empty()) {
        return FailedRead(request, drives, refused);
    }
    if (!shared->stuck.begin(static_cast<std::uint32_t>(request.driveNumber))) {
        return FailedRead(request, drives, "The drive has not answered an earlier request yet");
    }
    std::shared_ptr<std::promise<Transcript>> done;
    std::future<Transcript> result;
    std::string notStarted;
    try {
        done = std::make_shared<std::promise<Transcript>>();
        result = done->get_future();
        notStarted = StartReadThread([done, request, shared] {
            // No longer busy before the answer goes out: the next request for this drive
            // may follow it at once.
            try {
                HelperDrives& served = shared->drives;
                Transcript transcript = served.selfTests
                                            ? RunSelfTest(request, *served.selfTests)
                                            : RunRequest(request, served.drives, served.disks);
                shared->stuck.end(static_cast<std::uint32_t>(request.driveNumber));
                done->set_value(std::move(transcript));
            } catch (...) {
                shared->stuck.end(static_cast<std::uint32_t>(request.driveNumber));
                done->set_exception(std::current_exception());
            }
        });
    } catch (const std::exception& e) {
        notStarted = std::string("The helper could not start the read: ") + e.what();
    }
    if (!notStarted.empty()) {
        shared->stuck.end(static_cast<std::uint32_t>(request.driveNumber));
        return FailedRead(request, drives, notStarted);
    }
    if (result.wait_for(limit) == std::future_status::ready) {
        try {
            return result.get();
        } catch (const std::exception& e) {
            return FailedRead(request, drives, e.what());
        }
    }
    const auto seconds = std::max<long long>(1, (limit.count() + 999) / 1000);
    return FailedRead(request, drives,
                      "The drive did not answer within " + std::to_string(seconds) +
                          (seconds == 1 ? " second" : " seconds"));
}

// The answer on the wire, or nothing when there is no memory left even for that.
std::optional<std::vector<std::uint8_t>>
Answer(const std::array<std::uint8_t, HelperRequest::kSize>& asked, const HelperRequest& request,
       const std::shared_ptr<ServedDrives>& shared, std::chrono::milliseconds limit)
{
    // A resource that runs out (memory under the caller's address-space limit, threads under
    // its process limit) fails this request, not the helper.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            const Transcript transcript =
                attempt == 0 ? Serve(request, shared, limit)
                             : FailedRead(request, shared->drives, "The helper ran out of memory");
            return EncodeAnswer(asked, transcript);
        } catch (const std::exception&) {
        }
    }
    return std::nullopt;
}

} // namespace

int ServeRequests(int in, int out, HelperDrives given, std::chrono::milliseconds limit,
                  std::ostream& errors)
{
    // Shared with reads that may outlive this loop, stuck in a drive.
    const auto shared = std::make_shared<ServedDrives>(std::move(given));
    for (;;) {
        std::array<std::uint8_t, HelperRequest::kSize> bytes{};
        const std::size_t got = ReadUntilFull(in, bytes.data(), bytes.size());
        if (got == 0) {
            return 0; // the window has gone
        }
        std::string problem = got < bytes.size() ? "the request is cut short" : "";
        std::optional<HelperRequest> request;
        if (problem.empty()) {
            request = HelperRequest::decode(bytes, problem);
        }
        if (!request) {
            errors << "tovalin-helper: " << problem << "; ending\n";
            return 2;
        }
        const auto answer = Answer(bytes, *request, shared, limit);
        if (!answer) {
            errors << "tovalin-helper: out of memory; ending\n";
            return 2;
        }
        if (!WriteAll(out, answer->data(), answer->size())) {
            errors << "tovalin-helper: the window no longer takes answers; ending\n";
            return 2;
        }
    }
}

} // namespace tovalin
