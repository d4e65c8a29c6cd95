// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

namespace tovalin {

// One property of a block device from udev's database (libudev), or nothing when udev
// does not know the device or the property.
std::optional<std::string> UdevBlockProperty(const std::string& kernelName, const char* property);

// Undoes udev's \xHH escapes of *_ENC properties.
std::string DecodeUdevEscapes(const std::string& encoded);

} // namespace tovalin
