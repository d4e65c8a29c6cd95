#include "recorded_sectors.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

namespace tovalin {

RecordedSector LoadSectorFile(const std::filesystem::path& file)
{
    const std::string name = file.filename().string();
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        return {std::nullopt, name + " is missing"};
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return {std::nullopt, name + " cannot be read"};
    }
    // One byte more than a sector is enough to tell a long file from a sector.
    std::vector<char> bytes(kSectorSize + 1);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (in.bad()) {
        return {std::nullopt, name + " cannot be read"};
    }
    const auto count = static_cast<std::size_t>(in.gcount());
    if (count != kSectorSize) {
        const std::string size = count > kSectorSize ? "more than 512" : std::to_string(count);
        return {std::nullopt, name + " holds " + size + " bytes, not one 512-byte sector"};
    }
    Sector sector{};
    std::copy_n(bytes.begin(), kSectorSize, sector.begin());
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
