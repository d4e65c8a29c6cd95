// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "drive/smart_result.h"

#include <optional>
#include <string>

namespace tovalin {

// The first attribute slot of a read in a bad state, if any.
std::optional<int> FirstBadSlot(const TSmartResult& result);

// The drive list's "Status" of a read: "Warning" when an attribute is in a bad state or the
// drive's own verdict is failing, "OK" when neither, empty when the read gave no attributes.
// Detection and every poll judge by it.
std::string DriveStatus(const TSmartResult& result);

} // namespace tovalin
