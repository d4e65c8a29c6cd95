// SPDX-License-Identifier: GPL-3.0-or-later
#include "drive_page_reads.h"

#include "drive/disk_size.h"
#include "drive/drive_identity.h"
#include "drive/power_mode.h"
#include "drive/smart_reader.h"
#include "monitor/window_thread_post.h"
#include "monitor/worker_count.h"

#include <thread>

namespace tovalin {

// Runs each drive read on a detached thread and brings its report back to the window's thread. A
// request takes a new ticket and either starts at once or waits behind the read already running
// for that drive; finish answers it only if its ticket is still the latest, then starts the
// waiting one. The tickets, the set of drives being read and the waiting map are used on the
// window's thread alone and need no lock. What the threads need lives in this shared block, which
// each thread holds, so it outlasts the owner if a read is slow.
struct DrivePageReads::Shared {
    Shared(QObject* receiver, std::shared_ptr<DriveIo> drives, std::shared_ptr<DiskOpener> disks,
           PageHistory history)
        : window(receiver), drives(std::move(drives)), disks(std::move(disks)),
          history(std::move(history))
    {
    }

    WindowThreadPost window;
    std::shared_ptr<DriveIo> drives;
    std::shared_ptr<DiskOpener> disks;
    PageHistory history;
    WorkerCount workers;
};

namespace {

DrivePageReport ReadForPage(DriveIo& drives, DiskOpener& disks, int driveNumber, PageRead what)
{
    DrivePageReport report;
    report.driveNumber = driveNumber;
    // The early return leaves `ok` false and `logs` empty, so a caller has to look at `asleep`
    // before taking the report for a failure.
    if (what == PageRead::SelfTestProgress && Sleeps(CheckPowerMode(drives, driveNumber).mode)) {
        report.asleep = true;
        return report;
    }
    if (what == PageRead::Logs || what == PageRead::SelfTestProgress) {
        report.logs = ReadDriveLogs(drives, driveNumber); // never throws
        report.ok = report.logs->errorText.empty();
        report.errorText = report.logs->errorText;
        return report;
    }
    std::string& errorText = report.errorText;
    try {
        if (what == PageRead::Information) {
            // The identification runs first, as it always has; the page shows the read's
            // texts, which come from the same IDENTIFY data.
            std::string model, serial;
            std::int64_t totalBytes = 0;
            GetDriveIdentity(drives, driveNumber, errorText, model, serial, totalBytes);
        }
    } catch (...) {
        // A drive that throws while it is identified still gets its read below.
    }
    try {
        report.ok = ReadSmartResult(drives, driveNumber, report.result, errorText);
        if (what == PageRead::Information) {
            report.capacity = GetDiskCapacityString(disks, driveNumber);
        }
    } catch (...) {
        // The capacity lookup can land here too. Result, flag and capacity are reset together so
        // that no half-filled report reaches a page.
        ResetSmartResult(report.result); // out of memory: shown as a failed read
        report.ok = false;
        report.capacity.clear();
    }
    return report;
}

// The drive's oldest sample of the last 7 days, against which the attribute page shows changes.
void FindWeekAgo(const PageHistory& pages, DrivePageReport& report)
{
    // The history is looked up by serial number, so a failed read or a drive without one has
    // nothing to compare with.
    if (!pages.history || !report.ok || report.result.SerialNumber.empty()) {
        return;
    }
    constexpr std::int64_t kWeek = 7 * 24 * 3600;
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(pages.clock().time_since_epoch()).count();
    try {
        // A sample of the last hour shows no change worth a column yet.
        const DriveHistoryRead read = pages.history->read(report.result.SerialNumber, now - kWeek,
                                                          now - DriveHistory::kSampleInterval / 2);
        if (!read.samples.empty()) {
            report.weekAgo = read.samples.front();
        }
    } catch (const std::exception& e) {
        report.historyProblem = e.what();
    }
}

} // namespace

DrivePageReads::DrivePageReads(std::shared_ptr<DriveIo> drives, std::shared_ptr<DiskOpener> disks,
                               PageHistory history, QObject* parent)
    : QObject(parent), m_shared(std::make_shared<Shared>(this, std::move(drives), std::move(disks),
                                                         std::move(history)))
{
}

DrivePageReads::~DrivePageReads()
{
    // Letting go comes first, so that no answer can reach this object while it waits. A read still
    // running after the second goes on with its own hold on the shared block.
    m_shared->window.letGo();
    waitIdle(std::chrono::seconds(1));
}

void DrivePageReads::request(int driveNumber, PageRead what, OnReport onReport)
{
    Request request{++m_latest, driveNumber, what, std::move(onReport)};
    if (m_reading.count(driveNumber) != 0) {
        // Say drive 0 is being read for ticket 1 and is asked for again as tickets 2 and 3: 3
        // overwrites 2, and only 3 runs when ticket 1's read ends.
        m_waiting[driveNumber] = std::move(request); // replaces an older waiting one
        return;
    }
    start(std::move(request));
}

void DrivePageReads::cancel()
{
    // Running reads cannot be stopped, but their tickets no longer match, so finish drops their
    // reports.
    ++m_latest;
    m_waiting.clear();
}

void DrivePageReads::start(Request request)
{
    m_reading.insert(request.driveNumber);
    // Counted before the thread exists, so waitIdle cannot miss a read that is just starting.
    m_shared->workers.started();
    std::thread([shared = m_shared, request = std::move(request), this] {
        auto report = std::make_shared<DrivePageReport>(
            ReadForPage(*shared->drives, *shared->disks, request.driveNumber, request.what));
        if (request.what == PageRead::Attributes) {
            FindWeekAgo(shared->history, *report);
        }
        // `this` is reached only through the post, which is dropped once it is gone.
        shared->window.post([this, request, report] { finish(request, *report); });
        shared->workers.finished();
    }).detach();
}

void DrivePageReads::finish(const Request& request, const DrivePageReport& report)
{
    // Freed before the callback, so a callback that asks for the same drive again starts a read
    // instead of waiting behind one that has ended.
    m_reading.erase(request.driveNumber);
    if (request.ticket == m_latest) {
        request.onReport(report);
    }
    const auto waiting = m_waiting.find(request.driveNumber);
    if (waiting != m_waiting.end()) {
        Request next = std::move(waiting->second);
        m_waiting.erase(waiting);
        // The user may have gone on to another drive since this request was queued; its ticket is
        // then stale and the read is skipped.
        if (next.ticket == m_latest) {
            start(std::move(next));
        }
    }
}

int DrivePageReads::running() const
{
    return m_shared->workers.running();
}

// Waits for the threads, not for the answers: a report already posted may still be queued for the
// window's thread.
bool DrivePageReads::waitIdle(std::chrono::milliseconds limit) const
{
    return m_shared->workers.waitIdle(limit);
}

} // namespace tovalin
