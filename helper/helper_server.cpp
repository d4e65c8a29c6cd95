// SPDX-License-Identifier: GPL-3.0-or-later
#include "helper_server.h"

#include "platform/linux/fd_io.h"
#include "read_thread.h"

#include <algorithm>
#include <array>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace tovalin {

namespace {

DoorAnswer Failed(std::string text)
{
    DoorAnswer answer;
    answer.status = IoStatus::failure(std::move(text));
    return answer;
}

struct OpenDevice {
    int driveNumber = 0;
    DoorKind kind = DoorKind::Ata;
    std::shared_ptr<DoorHandle> handle;
};

// What the helper's threads share with exchanges that may outlive its loop, stuck in a drive.
struct Served {
    explicit Served(HelperDrives given) : drives(std::move(given)) {}
    HelperDrives drives;
    std::mutex mutex;
    // The drives whose last exchange is still running past its time limit. A new request for
    // such a drive is answered at once rather than given a thread of its own: a drive that
    // hangs for good would otherwise gather one stuck thread per poll in this process.
    std::set<int> busy;

    void end(int drive)
    {
        const std::lock_guard lock(mutex);
        busy.erase(drive);
    }
};

// One exchange's outcome, and the device it opened.
struct Exchanged {
    DoorAnswer answer;
    std::shared_ptr<DoorHandle> opened;
};

Exchanged Exchange(const DoorRequest& request, const OpenDevice& device, DeviceDoor& door)
{
    Exchanged done;
    DoorAnswer& answer = done.answer;
    switch (request.kind) {
    case DoorRequestKind::Open:
        done.opened = door.open(request.driveNumber, request.doorKind, answer.status);
        answer.name = done.opened ? done.opened->name() : std::string();
        break;
    case DoorRequestKind::DiskBytes: {
        const auto bytes = door.diskBytes(request.driveNumber);
        answer.status = bytes ? IoStatus::success()
                              : IoStatus::failure("The kernel does not tell the drive's size");
        answer.bytes = bytes.value_or(0);
        break;
    }
    case DoorRequestKind::SgIo: {
        answer.data.resize(request.dataLength);
        answer.sense.resize(252);
        answer.sg = device.handle->sgIo(request.cdb, answer.data, answer.sense);
        answer.status = answer.sg.sent;
        answer.sense.resize(answer.sg.senseLength);
        break;
    }
    case DoorRequestKind::NvmeAdmin:
        answer.data.resize(request.dataLength);
        answer.status =
            device.handle->nvmeAdmin(request.nvmeKind, request.selfTestCode, answer.data);
        break;
    case DoorRequestKind::Close:
        break;
    }
    return done;
}

class DoorServer {
public:
    DoorServer(HelperDrives drives, std::chrono::milliseconds limit)
        : m_served(std::make_shared<Served>(std::move(drives))), m_limit(limit)
    {
    }

    DoorAnswer serve(const DoorRequest& request)
    {
        OpenDevice device{request.driveNumber, request.doorKind, nullptr};
        const bool named = request.kind == DoorRequestKind::SgIo ||
                           request.kind == DoorRequestKind::NvmeAdmin ||
                           request.kind == DoorRequestKind::Close;
        if (named) {
            const auto found = m_open.find(request.handle);
            if (found == m_open.end()) {
                return Failed("The drive is not open in the helper");
            }
            device = found->second;
        }
        const std::string refused = DoorRefusal(
            request, named ? std::optional(device.kind) : std::nullopt, m_served->drives.mode);
        if (!refused.empty()) {
            return Failed(refused);
        }
        if (request.kind == DoorRequestKind::Close) {
            m_open.erase(request.handle);
            return {};
        }
        if (!named && m_served->drives.refusal) {
            if (std::string why = m_served->drives.refusal(request.driveNumber); !why.empty()) {
                return Failed(why);
            }
        }
        if (request.kind == DoorRequestKind::Open && m_open.size() >= kMostOpenDevices) {
            return Failed("The helper has too many drives open");
        }
        std::optional<Exchanged> done = exchange(request, device);
        if (!done) {
            return Failed(m_lastProblem);
        }
        if (done->opened) {
            done->answer.handle = ++m_lastHandle;
            m_open[m_lastHandle] = {request.driveNumber, request.doorKind, done->opened};
        }
        return done->answer;
    }

private:
    // The exchange, run on a thread of its own so one that hangs in the drive is left there and
    // this one answers and goes on; nothing when it did not end in time or could not be run.
    std::optional<Exchanged> exchange(const DoorRequest& request, const OpenDevice& device)
    {
        const int drive = device.driveNumber;
        {
            const std::lock_guard lock(m_served->mutex);
            if (!m_served->busy.insert(drive).second) {
                m_lastProblem = "The drive has not answered an earlier request yet";
                return std::nullopt;
            }
        }
        const auto served = m_served;
        std::future<Exchanged> result;
        std::string notStarted;
        // Out of memory before the thread runs, the drive is let go again: it would stay busy
        // for the rest of the helper's life.
        try {
            const auto done = std::make_shared<std::promise<Exchanged>>();
            result = done->get_future();
            notStarted = StartReadThread([served, done, request, held = device, drive]() mutable {
                // No longer busy, and no longer holding the device, before the answer goes out: the
                // next request for this drive may follow it at once, and a close that follows it
                // closes the device then and there.
                try {
                    Exchanged exchanged = Exchange(request, held, served->drives.door);
                    held.handle.reset();
                    served->end(drive);
                    done->set_value(std::move(exchanged));
                } catch (...) {
                    held.handle.reset();
                    served->end(drive);
                    done->set_exception(std::current_exception());
                }
            });
        } catch (...) {
            m_served->end(drive);
            throw;
        }
        if (!notStarted.empty()) {
            m_served->end(drive);
            m_lastProblem = notStarted; // it says that the read could not start, and why
            return std::nullopt;
        }
        if (result.wait_for(m_limit) != std::future_status::ready) {
            const auto seconds = std::max<long long>(1, (m_limit.count() + 999) / 1000);
            m_lastProblem = "The drive did not answer within " + std::to_string(seconds) +
                            (seconds == 1 ? " second" : " seconds");
            return std::nullopt;
        }
        try {
            return result.get();
        } catch (const std::exception& e) {
            m_lastProblem = e.what();
            return std::nullopt;
        }
    }

    std::shared_ptr<Served> m_served;
    std::chrono::milliseconds m_limit;
    std::map<std::uint32_t, OpenDevice> m_open;
    std::uint32_t m_lastHandle = 0;
    std::string m_lastProblem;
};

} // namespace

int ServeRequests(int in, int out, HelperDrives drives, std::chrono::milliseconds limit,
                  std::ostream& errors)
{
    DoorServer server(std::move(drives), limit);
    for (;;) {
        std::array<std::uint8_t, DoorRequest::kSize> bytes{};
        const std::size_t got = ReadUntilFull(in, bytes.data(), bytes.size());
        if (got == 0) {
            return 0; // the window has gone
        }
        std::string problem = got < bytes.size() ? "the request is cut short" : "";
        std::optional<DoorRequest> request;
        if (problem.empty()) {
            request = DoorRequest::decode(bytes, problem);
        }
        if (!request) {
            errors << "tovalin-helper: " << problem << "; ending\n";
            return 2;
        }
        // A resource that runs out (memory under the caller's address-space limit, threads
        // under its process limit) fails this request, not the helper.
        std::optional<std::vector<std::uint8_t>> answer;
        for (int attempt = 0; attempt < 2 && !answer; ++attempt) {
            try {
                answer = EncodeDoorAnswer(bytes, *request,
                                          attempt == 0 ? server.serve(*request)
                                                       : Failed("The helper ran out of memory"));
            } catch (const std::exception&) {
            }
        }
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
