// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Turns a drive's reads into its history: the first read of each drive in a run becomes a
// sample (unless one less than an hour old is stored), and after that one read an hour. Between
// samples it keeps the lowest and highest temperature read, so an hourly sample still shows a
// drive that ran hot for ten minutes.

#include "drive/smart_result.h"
#include "settings/drive_history.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace tovalin {

// Where samples go; the recorder stores them on a thread of its own.
class HistorySink {
public:
    virtual ~HistorySink() = default;
    // Stores `sample` unless the drive has one stored less than `minimumGap` seconds older.
    virtual void store(const std::string& serial, HistorySample sample,
                       std::map<std::int32_t, std::string> names, std::int64_t minimumGap) = 0;
};

// A read's attributes as a sample taken at `taken`.
HistorySample HistorySampleOf(const TSmartResult& result, std::int64_t taken);

class HistorySampler {
public:
    using WallClock = std::function<std::chrono::system_clock::time_point()>;

    explicit HistorySampler(
        std::shared_ptr<HistorySink> sink,
        WallClock clock = [] { return std::chrono::system_clock::now(); });

    // A successful read of a drive; drives without a serial number have no history.
    void observe(const TSmartResult& result);

private:
    struct Drive {
        std::optional<std::int32_t> low;
        std::optional<std::int32_t> high;
        std::optional<std::int64_t> lastSample;
    };

    std::shared_ptr<HistorySink> m_sink;
    WallClock m_clock;
    std::map<std::string, Drive> m_drives; // by serial number
};

} // namespace tovalin
