// SPDX-License-Identifier: GPL-3.0-or-later
#include "idle_disk_rule.h"

namespace tovalin {

bool ShouldReadDrive(const IdleRuleInput& input)
{
    if (!input.letIdleDisksSpinDown || input.now.rotation == Rotation::NonRotating ||
        !input.now.completedIo || !input.last || !input.last->completedIo) {
        return true;
    }
    if (*input.now.completedIo != *input.last->completedIo) {
        return true; // someone used it: it is awake anyway
    }
    return input.time - input.last->at >= input.interval;
}

} // namespace tovalin
