// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A file is replaced whole by writing NAME.XXXXXX beside it (six letters or digits, as mkstemp
// makes them) and renaming that over NAME. A write cut off by a crash or a power cut leaves its
// NAME.XXXXXX behind, one per crash; the next write of NAME removes them.

#include <chrono>
#include <filesystem>
#include <string_view>

namespace tovalin {

// Older than this, a temporary is no write still going on in another process: those take
// seconds.
inline constexpr std::chrono::minutes kStaleTemporaryAge{10};

// Removes NAME.XXXXXX from the open folder `folder`: only regular files of this user (never a
// link, a folder or someone else's file) not changed for kStaleTemporaryAge.
void RemoveStaleTemporaries(int folder, std::string_view name);

// The same beside `file`.
void RemoveStaleTemporaries(const std::filesystem::path& file);

} // namespace tovalin
