// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "drive/smart_result.h"

#include <string>

namespace tovalin {

// The JSON form of one read: the scalar fields of TSmartResult under their own names,
// "Result", "ErrorText", and "Attributes" with one object per filled slot in slot order.
// Other programs read this; keys and their meaning stay stable.
std::string SmartResultJson(const TSmartResult& result, bool readOk, const std::string& errorText);

} // namespace tovalin
