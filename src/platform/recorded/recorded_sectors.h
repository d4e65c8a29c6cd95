// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "drive/command_records.h"

#include <filesystem>
#include <optional>
#include <string>

namespace tovalin {

// One recorded sector file: its 512 bytes, or why there are none.
struct RecordedSector {
    std::optional<Sector> bytes;
    std::string problem;
};

// The three sectors of one ATA device as recorded in a folder: identify.bin, smart.bin and
// thresholds.bin. A missing, unreadable or wrongly sized file is kept as a problem text,
// so that the command that would have returned it fails with that text instead.
struct RecordedSectors {
    static constexpr const char* kIdentifyFile = "identify.bin";
    static constexpr const char* kAttributesFile = "smart.bin";
    static constexpr const char* kThresholdsFile = "thresholds.bin";

    RecordedSector identify;
    RecordedSector attributes;
    RecordedSector thresholds;
    // The self-test and error logs, SMART or extended, when a recording holds them; a log read
    // of a recording without them fails as "not recorded".
    RecordedSector selfTestLog{std::nullopt, "The self-test log was not recorded"};
    RecordedSector errorLog{std::nullopt, "The error log was not recorded"};

    static RecordedSectors load(const std::filesystem::path& folder);
    static RecordedSectors fromBytes(const Sector& identify, const Sector& attributes,
                                     const Sector& thresholds);
};

// Writes identify.bin, smart.bin and thresholds.bin into `folder` (created when missing).
// The three are written under new names and renamed into place only when all are written, and
// no symbolic link in the folder is ever followed: on failure the recording that was there
// stays whole. Returns an empty text on success, or what went wrong with the system's reason;
// a sector that was never read is an error, not an empty file.
std::string SaveRecordedSectors(const RecordedSectors& sectors,
                                const std::filesystem::path& folder);

} // namespace tovalin
