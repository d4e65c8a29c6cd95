#include "helper_server.h"

#include "drive/disk_size.h"
#include "drive/power_mode.h"
#include "drive/smart_reader.h"
#include "platform/linux/fd_io.h"
#include "platform/transcript/helper_link.h"
#include "platform/transcript/transcript_recorder.h"

#include <algorithm>
#include <cerrno>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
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
        step.kind = StepKind::OpenDisk;
    } else if (drives.drives.driveKind(request.driveNumber) == DriveKind::Nvme) {
        step.kind = StepKind::OpenNvme;
    } else {
        step.kind = StepKind::Open;
        step.first = drives.drives.platformId();
    }
    return Transcript{{step}};
}

Transcript Perform(const HelperRequest& request, HelperDrives& drives)
{
    Transcript transcript;
    if (request.kind == HelperRequestKind::DiskSize) {
        DiskTranscriptRecorder recorder(drives.disks, transcript);
        if (const auto disk = recorder.openDisk(request.driveNumber)) {
            GetDiskSize(*disk);
        }
        return transcript;
    }
    TranscriptRecorder recorder(drives.drives, transcript);
    if (request.kind == HelperRequestKind::PowerMode) {
        CheckPowerMode(recorder, request.driveNumber);
        return transcript;
    }
    TSmartResult result;
    std::string errorText;
    ReadSmartResult(recorder, request.driveNumber, result, errorText);
    return transcript;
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

} // namespace

int ServeRequests(int in, int out, HelperDrives given, std::chrono::milliseconds limit,
                  std::ostream& errors)
{
    // Shared with reads that may outlive this loop, stuck in a drive.
    const auto shared = std::make_shared<ServedDrives>(std::move(given));
    HelperDrives& drives = shared->drives;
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

        Transcript answer;
        const std::string refused = drives.refusal ? drives.refusal(request->driveNumber) : "";
        if (!refused.empty()) {
            answer = FailedRead(*request, drives, refused);
        } else if (!shared->stuck.begin(request->driveNumber)) {
            answer =
                FailedRead(*request, drives, "The drive has not answered an earlier request yet");
        } else {
            // The read runs on a thread of its own: one that hangs in the drive is left there,
            // and this one answers and goes on.
            auto done = std::make_shared<std::promise<Transcript>>();
            std::future<Transcript> result = done->get_future();
            std::thread([done, request = *request, shared] {
                // No longer busy before the answer goes out: the next request for this drive
                // may follow it at once.
                try {
                    Transcript transcript = Perform(request, shared->drives);
                    shared->stuck.end(request.driveNumber);
                    done->set_value(std::move(transcript));
                } catch (...) {
                    shared->stuck.end(request.driveNumber);
                    done->set_exception(std::current_exception());
                }
            }).detach();
            if (result.wait_for(limit) == std::future_status::ready) {
                try {
                    answer = result.get();
                } catch (const std::exception& e) {
                    answer = FailedRead(*request, drives, e.what());
                }
            } else {
                const auto seconds = std::max<long long>(1, (limit.count() + 999) / 1000);
                answer = FailedRead(*request, drives,
                                    "The drive did not answer within " + std::to_string(seconds) +
                                        (seconds == 1 ? " second" : " seconds"));
            }
        }

        const std::vector<std::uint8_t> body = EncodeTranscript(answer);
        const auto size = static_cast<std::uint32_t>(body.size());
        const std::uint8_t header[kAnswerHeaderSize] = {
            static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
            static_cast<std::uint8_t>(size >> 16), static_cast<std::uint8_t>(size >> 24)};
        if (!WriteAll(out, header, sizeof header) || !WriteAll(out, body.data(), body.size())) {
            errors << "tovalin-helper: the window no longer takes answers; ending\n";
            return 2;
        }
    }
}

} // namespace tovalin
