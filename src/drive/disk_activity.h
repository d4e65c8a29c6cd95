// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Whether anyone has used a disk: the operating system's count of the I/O it completed for
// the disk, and whether the disk spins. Commands a monitor sends through pass-through are not
// counted, so an unchanged count since the monitor's last read means the disk was idle: left
// alone, a rotating disk can spin down.

#include <cstdint>
#include <optional>

namespace tovalin {

enum class Rotation { Rotating, NonRotating, Unknown };

struct DiskActivitySample {
    Rotation rotation = Rotation::Unknown;
    // Reads, writes, discards and flushes completed since the system started; nothing when
    // the platform cannot tell.
    std::optional<std::uint64_t> completedIo;
};

class DiskActivity {
public:
    virtual ~DiskActivity() = default;
    // Drive `driveNumber` now; a drive the platform does not know gives an empty sample.
    virtual DiskActivitySample sample(int driveNumber) = 0;
};

} // namespace tovalin
