// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The counts of damaged media a drive reports, beside the judgement against its thresholds.
// Reallocated, reported uncorrectable, pending and offline uncorrectable sectors (ATA), media
// and data integrity errors (NVMe), grown defects and uncorrected errors (SAS/SCSI) above zero, and
// above all their growth, are the strongest public predictors of a drive's failure, while most
// drives keep those attributes' thresholds at 0 ("Always passes"): a drive can have hundreds of bad
// sectors and pass every threshold.

#include "smart_result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovalin {

enum class MediaCounter {
    Reallocated,
    ReportedUncorrectable,
    Pending,
    OfflineUncorrectable,
    MediaErrors,
    // A SAS/SCSI disk's: the grown defect list's length and the uncorrected errors of its error
    // counter pages.
    GrownDefects,
    ReadUncorrected,
    WriteUncorrected,
    VerifyUncorrected,
};

struct MediaCount {
    MediaCounter counter;
    std::uint64_t count;
    int slot = -1; // the attribute slot it was read from
};

struct MediaHealth {
    // Every counter the drive reports, zero or not, in attribute order.
    std::vector<MediaCount> counts;
    // An NVMe drive's estimate of its life used, in percent; nothing for other drives.
    std::optional<int> percentageUsed;
};

// The wear level at or above which an NVMe drive's "Percentage Used" counts as a problem.
inline constexpr int kDefaultWearLevel = 90;

// A sector counter read from an attribute's 48-bit raw value. Some drives pack other data into
// the upper four bytes (a second counter, the last reallocated sector, a vendor's flags: the
// corpus has 0x7D000000000 for 0 reallocated sectors and 0x27C51E8F0003 for 3 pending ones).
// No drive has anywhere near 65536 spare sectors, so a raw value above 0xFFFF is such a packed
// value and only its low 16 bits count; a smaller one is the count itself.
std::uint64_t SectorCount(std::int64_t raw);

MediaHealth MediaHealthOf(const TSmartResult& result);

std::string_view CounterLabel(MediaCounter counter);

// What is wrong with the media, for the user: "63 reallocated, 529 pending" (with "media
// errors" for NVMe and "93 % of its life used" at or above `wearLevel`); empty when nothing is.
std::string MediaProblems(const MediaHealth& health, int wearLevel = kDefaultWearLevel);

// The line the window, the tray and the pages show: "Bad sectors: 63 reallocated, 529 pending"
// for an ATA drive, "Media problems: 2 media errors" for an NVMe or SAS/SCSI drive; empty when
// nothing is.
std::string MediaProblemsLine(const MediaHealth& health, int wearLevel = kDefaultWearLevel);

} // namespace tovalin
