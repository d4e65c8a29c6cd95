// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Opening a drive's device node: read-only, and only when it is a node of the expected type
// owned by root.

#include "drive/drive_io.h"
#include "unique_fd.h"

#include <filesystem>
#include <sys/types.h>

namespace tovalin {

// Opens `path` read-only (every command sent only reads or starts a self-test; neither SG_IO
// nor the admin pass-through needs write access) and checks that it is a device of `type`
// (S_IFBLK or S_IFCHR) owned by root. On failure the descriptor is invalid and `status` says why.
UniqueFd OpenDriveDevice(const std::filesystem::path& path, mode_t type, IoStatus& status);

} // namespace tovalin
