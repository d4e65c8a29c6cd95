#include "recorded_sectors.h"

#include "recording_files.h"

#include <algorithm>

namespace tovalin {

RecordedSector LoadSectorFile(const std::filesystem::path& file)
{
    RecordedFileBytes loaded = LoadExactFile(file, kSectorSize, "one 512-byte sector");
    if (!loaded.bytes) {
        return {std::nullopt, std::move(loaded.problem)};
    }
    Sector sector{};
    std::copy_n(loaded.bytes->begin(), kSectorSize, sector.begin());
    return {sector, {}};
}

RecordedSectors RecordedSectors::load(const std::filesystem::path& folder)
{
    return {LoadSectorFile(folder / kIdentifyFile), LoadSectorFile(folder / kAttributesFile),
            LoadSectorFile(folder / kThresholdsFile)};
}

RecordedSectors RecordedSectors::fromBytes(const Sector& identify, const Sector& attributes,
                                           const Sector& thresholds)
{
    return {{identify, {}}, {attributes, {}}, {thresholds, {}}};
}

} // namespace tovalin
