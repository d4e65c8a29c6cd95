// SPDX-License-Identifier: GPL-3.0-or-later
#include "smart_return_status.h"

namespace tovalin {

// Compares the register pair as a whole with each signature, so a mixed pair such as 4Fh/2Ch falls
// through both tests to Unknown.
DriveVerdict SmartReturnStatusVerdict(const AtaRegisters& answer)
{
    if (answer.lbaMid == kSmartCylLow && answer.lbaHigh == kSmartCylHigh) {
        return DriveVerdict::Passed;
    }
    if (answer.lbaMid == kSmartFailingLbaMid && answer.lbaHigh == kSmartFailingLbaHigh) {
        return DriveVerdict::Failing;
    }
    return DriveVerdict::Unknown;
}

} // namespace tovalin
