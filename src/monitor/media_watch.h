// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Growth of a drive's counts of damaged media is an event of its own: a reallocated or pending
// sector more than at the last read is the strongest sign that a disk is going, whatever its
// thresholds say. The last counts are kept per serial number in the settings, so a growth
// while Tovalin was not running is caught at its next read, and a drive that changed its
// number keeps its counts.

#include "drive/media_health.h"
#include "settings/settings_store.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tovalin {

struct MediaGrowth {
    std::string attribute; // the attribute's name, whose action the growth runs
    std::uint64_t before = 0;
    std::uint64_t after = 0;
};

// "Reallocated Sector Count grew from 63 to 65"
std::string GrowthText(const MediaGrowth& growth);

class MediaWatch {
public:
    // Compares the counts of `result` with those stored for its serial number, stores them
    // when they changed, and gives the counters that grew. A drive seen for the first time,
    // or without a serial number, gives none. A stored count that cannot be read is left as
    // it is and reported through `report`, once.
    // The settings are opened only when the counts differ from those this watch last saw for
    // the drive: the poll reads every drive every 2 seconds, and counts seldom change.
    // `health` is the read's (MediaHealthOf(result)).
    std::vector<MediaGrowth> update(SettingsStores& settings, const TSmartResult& result,
                                    const MediaHealth& health,
                                    const std::function<void(const std::string&)>& report);

private:
    std::vector<MediaGrowth> compare(SettingsStore& store, const TSmartResult& result,
                                     const MediaHealth& health,
                                     const std::function<void(const std::string&)>& report);

    std::set<std::string> m_reported; // serial and counter of unreadable stored counts
    std::map<std::string, std::vector<std::uint64_t>> m_seen; // by serial: the counts last seen
};

} // namespace tovalin
