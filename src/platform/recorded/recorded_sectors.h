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

    static RecordedSectors load(const std::filesystem::path& folder);
    static RecordedSectors fromBytes(const Sector& identify, const Sector& attributes,
                                     const Sector& thresholds);
};

// Reads one sector file; the problem text names the file and what is wrong with it.
RecordedSector LoadSectorFile(const std::filesystem::path& file);

} // namespace tovalin
