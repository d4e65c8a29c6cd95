// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorded_sectors.h"

#include "recording_files.h"

#include <algorithm>

namespace tovalin {

namespace {

// Reads one sector file; the problem text names the file and what is wrong with it.
RecordedSector LoadSectorFile(const std::filesystem::path& file)
{
    RecordedFileBytes loaded = LoadExactFile(file, kSectorSize, "one 512-byte sector");
    if (!loaded.bytes) {
        return {std::nullopt, std::move(loaded.problem)};
    }
    Sector sector{};
    // LoadExactFile has already checked the size, so a full sector is there to copy.
    std::copy_n(loaded.bytes->begin(), kSectorSize, sector.begin());
    return {sector, {}};
}

} // namespace

RecordedSectors RecordedSectors::load(const std::filesystem::path& folder)
{
    // Each file is loaded on its own, so a bad one leaves the other two usable. The two logs are
    // not listed and keep their "not recorded" texts.
    return {LoadSectorFile(folder / kIdentifyFile), LoadSectorFile(folder / kAttributesFile),
            LoadSectorFile(folder / kThresholdsFile)};
}

RecordedSectors RecordedSectors::fromBytes(const Sector& identify, const Sector& attributes,
                                           const Sector& thresholds)
{
    return {{identify, {}}, {attributes, {}}, {thresholds, {}}};
}

std::string SaveRecordedSectors(const RecordedSectors& sectors, const std::filesystem::path& folder)
{
    // Takes the sector by reference because the span points into it; a copy would be gone before
    // the save reads the bytes. A sector without bytes becomes an empty optional, which
    // FolderReadyFor turns into an error.
    const auto bytesOf = [](const RecordedSector& sector) {
        return sector.bytes ? std::optional<std::span<const std::uint8_t>>(*sector.bytes)
                            : std::nullopt;
    };
    return SaveFilesTogether({{RecordedSectors::kIdentifyFile, bytesOf(sectors.identify)},
                              {RecordedSectors::kAttributesFile, bytesOf(sectors.attributes)},
                              {RecordedSectors::kThresholdsFile, bytesOf(sectors.thresholds)}},
                             folder);
}

} // namespace tovalin
