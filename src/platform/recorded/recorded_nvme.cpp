// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorded_nvme.h"

#include "recording_files.h"

#include <algorithm>

namespace tovalin {

namespace {

// Turns the two page files of an NVMe recording into fixed-size pages and back. Loading goes
// through LoadExactFile, so a page ends up with either exactly Size bytes or a problem text, and
// one bad file leaves the other page usable. Saving passes both pages as views to
// SaveFilesTogether, which handles them as one set.
template <std::size_t Size>
RecordedPage<Size> loadPage(const std::filesystem::path& file, std::string_view expected)
{
    RecordedFileBytes loaded = LoadExactFile(file, Size, expected);
    if (!loaded.bytes) {
        return {std::nullopt, std::move(loaded.problem)};
    }
    std::array<std::uint8_t, Size> page{};
    std::copy_n(loaded.bytes->begin(), Size, page.begin());
    return {page, {}};
}

// The span points into the page itself, so the recording must outlive the save that reads it. A
// page without bytes stays empty here and makes the save fail.
template <std::size_t Size>
std::optional<std::span<const std::uint8_t>> bytesOf(const RecordedPage<Size>& page)
{
    if (!page.bytes) {
        return std::nullopt;
    }
    return std::span<const std::uint8_t>(*page.bytes);
}

} // namespace

bool RecordedNvme::isIn(const std::filesystem::path& folder)
{
    // Only a page that is there makes the folder an NVMe drive's: a folder that cannot be
    // looked into is taken as an ATA drive's, whose load then names the file it cannot read.
    const auto present = [&folder](const char* name) {
        // Links are not followed, so a dangling link still counts as present, and a failed lookup
        // yields a type instead of throwing.
        std::error_code error;
        const auto type = std::filesystem::symlink_status(folder / name, error).type();
        return type != std::filesystem::file_type::not_found &&
               type != std::filesystem::file_type::none;
    };
    return present(kIdentifyFile) || present(kSmartLogFile);
}

RecordedNvme RecordedNvme::load(const std::filesystem::path& folder)
{
    // The empty braces leave the error log its default "not recorded" text; the omitted self-test
    // log gets its own.
    return {loadPage<kNvmeIdentifySize>(folder / kIdentifyFile,
                                        "the 4096 bytes of Identify Controller"),
            loadPage<kNvmeSmartLogSize>(folder / kSmartLogFile,
                                        "the 512 bytes of the SMART / Health log"),
            {}};
}

RecordedNvme RecordedNvme::fromBytes(const NvmeIdentifyData& identify, const NvmeSmartLog& smartLog)
{
    return {{identify, {}}, {smartLog, {}}, {}};
}

std::string SaveRecordedNvme(const RecordedNvme& recording, const std::filesystem::path& folder)
{
    return SaveFilesTogether({{RecordedNvme::kIdentifyFile, bytesOf(recording.identify)},
                              {RecordedNvme::kSmartLogFile, bytesOf(recording.smartLog)}},
                             folder);
}

} // namespace tovalin
