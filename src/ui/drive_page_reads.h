// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Drive reads for the window's pages, on threads of their own: the window never waits on a
// drive. Only the latest request is answered; a result that arrives after the user has moved
// on is dropped. A drive is read by one thread at a time: a request for a drive that is still
// being read waits for that read, and of the requests waiting for one drive only the newest
// runs, so clicking through the drives quickly never piles up reads.

#include "drive/disk_size_io.h"
#include "drive/drive_io.h"
#include "drive/drive_logs.h"
#include "drive/smart_result.h"
#include "settings/drive_history.h"

#include <QObject>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace tovalin {

enum class PageRead {
    Information, // identity, S.M.A.R.T. data and capacity
    Attributes,  // S.M.A.R.T. data
    Logs,        // the drive's own self-test and error logs, and nothing else
    // The logs again, to follow a running self-test: after asking the power mode, and not at
    // all when the drive is asleep, which the question does not wake.
    SelfTestProgress,
};

struct DrivePageReport {
    int driveNumber = -1;
    TSmartResult result;
    bool ok = false;       // whether the S.M.A.R.T. read succeeded
    std::string errorText; // the last failure the read met
    std::string capacity;  // whole gibibytes; only for PageRead::Information
    // Only for PageRead::Attributes, from the drive's history: its oldest sample of the last
    // 7 days, if any, and why the history could not be read, if it could not.
    std::optional<HistorySample> weekAgo;
    std::string historyProblem;
    // Only for PageRead::Logs and PageRead::SelfTestProgress.
    std::optional<DriveLogs> logs;
    // Only for PageRead::SelfTestProgress: the drive was asleep, and nothing else was asked.
    bool asleep = false;
};

// Where the pages find the drives' history, and the wall clock to measure 7 days by.
struct PageHistory {
    std::shared_ptr<const DriveHistory> history;
    std::function<std::chrono::system_clock::time_point()> clock = [] {
        return std::chrono::system_clock::now();
    };
};

class DrivePageReads : public QObject {
    Q_OBJECT

public:
    using OnReport = std::function<void(const DrivePageReport& report)>;

    DrivePageReads(std::shared_ptr<DriveIo> drives, std::shared_ptr<DiskOpener> disks,
                   PageHistory history = {}, QObject* parent = nullptr);
    // Drops every answer still to come and waits a second at most for running reads.
    ~DrivePageReads() override;

    // Reads `driveNumber` for `what`; `onReport` runs on this object's thread, unless another
    // request or cancel() came in the meantime.
    void request(int driveNumber, PageRead what, OnReport onReport);
    // Nothing asked so far will be answered.
    void cancel();

    int running() const;
    bool waitIdle(std::chrono::milliseconds limit) const;

private:
    struct Request {
        std::uint64_t ticket = 0;
        int driveNumber = -1;
        PageRead what = PageRead::Attributes;
        OnReport onReport;
    };
    struct Shared;

    void start(Request request);
    void finish(const Request& request, const DrivePageReport& report);

    std::shared_ptr<Shared> m_shared;
    std::uint64_t m_latest = 0;
    std::set<int> m_reading;          // drives with a read under way
    std::map<int, Request> m_waiting; // per drive, the newest request behind that read
};

} // namespace tovalin
