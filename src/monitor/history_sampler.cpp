// SPDX-License-Identifier: GPL-3.0-or-later
#include "history_sampler.h"

#include <algorithm>

namespace tovalin {

namespace {

// An hourly sample may come a little early by the poll's timing; two samples of one hour
// never come from one run anyway.
constexpr std::int64_t kHourlyTolerance = 60;

} // namespace

HistorySample HistorySampleOf(const TSmartResult& result, std::int64_t taken)
{
    HistorySample sample;
    sample.taken = taken;
    const int count = std::clamp(result.AttributeCount, 0, kSmartSlots);
    for (std::size_t slot = 0; slot < static_cast<std::size_t>(count); ++slot) {
        sample.attributes.push_back({result.AttrId[slot], result.AttrCurrent[slot],
                                     result.AttrWorst[slot], result.AttrRaw[slot]});
    }
    return sample;
}

HistorySampler::HistorySampler(std::shared_ptr<HistorySink> sink, WallClock clock)
    : m_sink(std::move(sink)), m_clock(std::move(clock))
{
}

void HistorySampler::observe(const TSmartResult& result)
{
    if (result.SerialNumber.empty() || result.AttributeCount <= 0) {
        return;
    }
    Drive& drive = m_drives[result.SerialNumber];
    if (result.Temperature > 0) { // 0: the drive reports no temperature
        drive.low = std::min(drive.low.value_or(result.Temperature), result.Temperature);
        drive.high = std::max(drive.high.value_or(result.Temperature), result.Temperature);
    }
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(m_clock().time_since_epoch()).count();
    const bool first = !drive.lastSample;
    if (!first && now - *drive.lastSample < DriveHistory::kSampleInterval - kHourlyTolerance) {
        return;
    }
    HistorySample sample = HistorySampleOf(result, now);
    sample.temperatureLow = drive.low;
    sample.temperatureHigh = drive.high;
    std::map<std::int32_t, std::string> names;
    for (std::size_t slot = 0; slot < sample.attributes.size(); ++slot) {
        names[result.AttrId[slot]] = result.AttrName[slot];
    }
    // At start-up a sample stored by the run before, less than an hour ago, stands.
    m_sink->store(result.SerialNumber, std::move(sample), std::move(names),
                  first ? DriveHistory::kSampleInterval : 0);
    drive = Drive{std::nullopt, std::nullopt, now};
}

} // namespace tovalin
