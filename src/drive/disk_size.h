// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "disk_size_io.h"

#include <cstdint>
#include <string>

namespace tovalin {

inline constexpr std::int64_t kBytesPerGibibyte = std::int64_t{1} << 30;

// The size in bytes of an open drive: the extended geometry when the driver gives it,
// else the classic geometry plus every 512-byte sector that can still be read beyond it.
// 0 when neither geometry request succeeds.
std::int64_t GetDiskSize(DiskSizeIo& disk);

// The capacity of physical drive `driveNumber` in whole gibibytes, as decimal text; never
// fails: a drive that cannot be opened or measured gives "0".
std::string GetDiskCapacityString(DiskOpener& opener, int driveNumber);

} // namespace tovalin
