// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The small text files the kernel shows under /sys: read whole, up to a bound.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace tovalin {

// The file's text, at most `limit` bytes of it; nothing when it cannot be opened.
std::optional<std::string> ReadSysfsFile(const std::filesystem::path& file,
                                         std::size_t limit = 4096);

} // namespace tovalin
