// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A drive's own verdict on its health, as it gives it: an ATA drive in its answer to SMART
// RETURN STATUS, an NVMe drive in the critical warning byte of its SMART / Health log. It is
// the drive's judgement, apart from the program's judgement of each attribute.

namespace tovalin {

enum class DriveVerdict {
    Passed,  // the drive says it is healthy
    Failing, // the drive says a threshold is exceeded or a critical condition holds
    Unknown, // the answer has no defined meaning: nothing is guessed from it
};

} // namespace tovalin
