// SPDX-License-Identifier: GPL-3.0-or-later
#include "sysfs_file.h"

#include <fstream>

namespace tovalin {

std::optional<std::string> ReadSysfsFile(const std::filesystem::path& file, std::size_t limit)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    // The size sysfs reports is not the text's length, so the buffer starts at the limit and is
    // cut to what came.
    std::string text(limit, '\0');
    in.read(text.data(), static_cast<std::streamsize>(limit));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

} // namespace tovalin
