// SPDX-License-Identifier: GPL-3.0-or-later
#include "drive_status.h"

#include "drive/attribute_state.h"

namespace tovalin {

std::optional<int> FirstBadSlot(const TSmartResult& result)
{
    for (int slot = 0; slot < result.AttributeCount; ++slot) {
        if (IsBadState(result.AttrState[slot])) {
            return slot;
        }
    }
    return std::nullopt;
}

std::string DriveStatus(const TSmartResult& result)
{
    if (result.AttributeCount <= 0) {
        return {};
    }
    // A drive that says it is failing is judged as one with an attribute failing now.
    return FirstBadSlot(result) || result.Verdict == DriveVerdict::Failing ? "Warning" : "OK";
}

} // namespace tovalin
