// SPDX-License-Identifier: GPL-3.0-or-later
#include "media_watch.h"

#include "settings/settings_layout.h"

#include <charconv>

namespace tovalin {

namespace {

// Only a string of decimal digits from first to last is accepted: "65" gives 65, while "", " 65",
// "-1" and a number too large for 64 bits give nullopt.
std::optional<std::uint64_t> parseCount(const std::string& text)
{
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first other character without an error, so for "65x" only the
    // comparison of `end` rejects the text.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::string GrowthText(const MediaGrowth& growth)
{
    return growth.attribute + " grew from " + std::to_string(growth.before) + " to " +
           std::to_string(growth.after);
}

std::vector<MediaGrowth> MediaWatch::update(SettingsStores& settings, const TSmartResult& result,
                                            const MediaHealth& health,
                                            const std::function<void(const std::string&)>& report)
{
    if (result.SerialNumber.empty() || health.counts.empty()) {
        return {};
    }
    std::vector<std::uint64_t> counts;
    for (const MediaCount& count : health.counts) {
        counts.push_back(count.count);
    }
    const auto seen = m_seen.find(result.SerialNumber);
    if (seen != m_seen.end() && seen->second == counts) {
        return {};
    }
    std::vector<MediaGrowth> grown = compare(*settings.open(), result, health, report);
    // Noted only after compare returned: if it throws, the next read finds the counts still
    // different and compares again.
    m_seen[result.SerialNumber] = std::move(counts);
    return grown;
}

std::vector<MediaGrowth> MediaWatch::compare(SettingsStore& store, const TSmartResult& result,
                                             const MediaHealth& health,
                                             const std::function<void(const std::string&)>& report)
{
    std::vector<MediaGrowth> grown;
    const KeyPath key = layout::MediaCountsKey(result.SerialNumber);
    // Tried without creating first, since that alone tells a drive with stored counts from a new
    // one.
    const bool seenBefore = store.OpenKey(key, false);
    if (!seenBefore && !store.OpenKey(key, true)) {
        return grown;
    }
    for (const MediaCount& count : health.counts) {
        const std::string name(CounterLabel(count.counter));
        std::optional<std::uint64_t> before;
        if (store.ValueExists(name)) {
            try {
                before = parseCount(store.ReadString(name));
            } catch (const std::exception&) {
            }
            if (!before) {
                // insert gives true only the first time this serial and counter come by, which
                // keeps a repeated comparison from reporting again.
                if (m_reported.insert(result.SerialNumber + "\n" + name).second) {
                    report("The stored count \"" + name + "\" of the drive with serial number " +
                           result.SerialNumber + " cannot be read; it is left as it is");
                }
                continue;
            }
        }
        // An empty `before` equals no count, so a counter not stored yet goes on to be written.
        if (before == count.count) {
            continue;
        }
        // A lower count is stored too, and later growth is measured from it: 65 stored and 63 read
        // stores 63, and a following 64 is growth from 63 to 64.
        store.WriteString(name, std::to_string(count.count));
        if (seenBefore && before && count.count > *before) {
            grown.push_back(
                {result.AttrName[static_cast<std::size_t>(count.slot)], *before, count.count});
        }
    }
    return grown;
}

} // namespace tovalin
