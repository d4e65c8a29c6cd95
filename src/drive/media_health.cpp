// SPDX-License-Identifier: GPL-3.0-or-later
#include "media_health.h"

#include "attribute_names.h"
#include "nvme_layout.h"
#include "scsi_result.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tovalin {

namespace {

// Gathers a drive's damage counters from its decoded attributes and words them for people and for
// metrics. MediaHealthOf walks the filled slots and recognises ATA counters by id and name, SCSI
// and NVMe ones by name alone. MediaProblems turns the counts above zero into a list, and
// MediaProblemsLine puts a heading before it that depends on the kind of counters found. The order
// of MediaCounter's values matters to that choice.
struct AtaCounter {
    std::uint8_t id;
    MediaCounter counter;
};
constexpr std::array<AtaCounter, 4> kAtaCounters{{
    {5, MediaCounter::Reallocated},
    {187, MediaCounter::ReportedUncorrectable},
    {197, MediaCounter::Pending},
    {198, MediaCounter::OfflineUncorrectable},
}};

constexpr std::uint64_t kLargestSectorCount = 0xFFFF;

// A SAS/SCSI disk's counters, by the names its slots have (scsi_result.h).
constexpr std::array<std::pair<std::string_view, MediaCounter>, 4> kScsiCounters{{
    {kScsiGrownDefectsName, MediaCounter::GrownDefects},
    {"Read Errors Uncorrected", MediaCounter::ReadUncorrected},
    {"Write Errors Uncorrected", MediaCounter::WriteUncorrected},
    {"Verify Errors Uncorrected", MediaCounter::VerifyUncorrected},
}};

} // namespace

// A negative raw value turns into a huge unsigned one and is masked too, so -1 gives 65535. At the
// border, 0xFFFF is kept whole while 0x10005 gives 5.
std::uint64_t SectorCount(std::int64_t raw)
{
    const auto value = static_cast<std::uint64_t>(raw);
    return value > kLargestSectorCount ? value & kLargestSectorCount : value;
}

MediaHealth MediaHealthOf(const TSmartResult& result)
{
    MediaHealth health;
    // The second bound keeps a count larger than the table from reading past its arrays; a count
    // of zero or less yields no counters.
    for (int slot = 0; slot < result.AttributeCount && slot < kSmartSlots; ++slot) {
        const auto at = static_cast<std::size_t>(slot);
        const std::string& name = result.AttrName[at];
        // An NVMe drive's fields are numbered by position, so its slot 5 is no ATA attribute 5:
        // a counter is known by its id and the name that id has.
        for (const AtaCounter& ata : kAtaCounters) {
            if (result.AttrId[at] == ata.id && name == AttributeNames(ata.id)) {
                health.counts.push_back({ata.counter, SectorCount(result.AttrRaw[at]), slot});
            }
        }
        // These counts keep their full raw value: the 16-bit cut of SectorCount is for ATA sector
        // counters only.
        for (const auto& [scsiName, counter] : kScsiCounters) {
            if (name == scsiName) {
                health.counts.push_back(
                    {counter, static_cast<std::uint64_t>(result.AttrRaw[at]), slot});
            }
        }
        if (name == kNvmeMediaErrorsName) {
            health.counts.push_back(
                {MediaCounter::MediaErrors, static_cast<std::uint64_t>(result.AttrRaw[at]), slot});
        } else if (name == kNvmePercentageUsedName) {
            // The NVMe log holds this percentage in one byte, so the narrowing loses nothing.
            // Having a value here also tells MediaProblemsLine that the drive is not an ATA one.
            health.percentageUsed = static_cast<int>(result.AttrRaw[at]);
        }
    }
    return health;
}

namespace {

// How a counter is named in texts ("reallocated") and in metric labels ("reallocated",
// "reported_uncorrectable").
std::string_view CounterText(MediaCounter counter)
{
    // There is no default, so a compiler that checks switches over enums can point out a counter
    // added without a text. The empty return below serves values outside the enum.
    switch (counter) {
    case MediaCounter::Reallocated:
        return "reallocated";
    case MediaCounter::ReportedUncorrectable:
        return "reported uncorrectable";
    case MediaCounter::Pending:
        return "pending";
    case MediaCounter::OfflineUncorrectable:
        return "offline uncorrectable";
    case MediaCounter::MediaErrors:
        return "media errors";
    case MediaCounter::GrownDefects:
        return "grown defects";
    case MediaCounter::ReadUncorrected:
        return "uncorrected read errors";
    case MediaCounter::WriteUncorrected:
        return "uncorrected write errors";
    case MediaCounter::VerifyUncorrected:
        return "uncorrected verify errors";
    }
    return {};
}

} // namespace

// The label form has no blanks, and its word order can differ from CounterText: "read_uncorrected"
// here is "uncorrected read errors" there. A new counter needs an entry in both.
std::string_view CounterLabel(MediaCounter counter)
{
    switch (counter) {
    case MediaCounter::Reallocated:
        return "reallocated";
    case MediaCounter::ReportedUncorrectable:
        return "reported_uncorrectable";
    case MediaCounter::Pending:
        return "pending";
    case MediaCounter::OfflineUncorrectable:
        return "offline_uncorrectable";
    case MediaCounter::MediaErrors:
        return "media_errors";
    case MediaCounter::GrownDefects:
        return "grown_defects";
    case MediaCounter::ReadUncorrected:
        return "read_uncorrected";
    case MediaCounter::WriteUncorrected:
        return "write_uncorrected";
    case MediaCounter::VerifyUncorrected:
        return "verify_uncorrected";
    }
    return {};
}

std::string MediaProblemsLine(const MediaHealth& health, int wearLevel)
{
    const std::string problems = MediaProblems(health, wearLevel);
    // Returning early keeps a heading from standing alone, and also covers a drive with no
    // counters at all, for which the all_of below would be true.
    if (problems.empty()) {
        return problems;
    }
    // Sectors are what an ATA drive counts; NVMe and SAS/SCSI disks count errors and defects.
    const bool sectors = !health.percentageUsed &&
                         std::all_of(health.counts.begin(), health.counts.end(), [](const auto& c) {
                             // Relies on the four ATA counters coming first in MediaCounter. A new
                             // ATA counter must be declared before OfflineUncorrectable, or its
                             // drives get the "Media problems" heading.
                             return c.counter <= MediaCounter::OfflineUncorrectable;
                         });
    return (sectors ? "Bad sectors: " : "Media problems: ") + problems;
}

std::string MediaProblems(const MediaHealth& health, int wearLevel)
{
    std::string text;
    const auto add = [&text](const std::string& part) {
        text += (text.empty() ? "" : ", ") + part;
    };
    for (const MediaCount& count : health.counts) {
        if (count.count > 0) {
            add(std::to_string(count.count) + " " + std::string(CounterText(count.counter)));
        }
    }
    // Wear is reported from the level itself on: with a level of 90, 90 is listed and 89 is not.
    // It comes after the counts whatever its slot.
    if (health.percentageUsed && *health.percentageUsed >= wearLevel) {
        add(std::to_string(*health.percentageUsed) + " % of its life used");
    }
    return text;
}

} // namespace tovalin
