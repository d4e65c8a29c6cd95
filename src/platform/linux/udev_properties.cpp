// SPDX-License-Identifier: GPL-3.0-or-later
#include "udev_properties.h"

#include <libudev.h>
#include <memory>

namespace tovalin {

namespace {

struct UdevUnref {
    void operator()(udev* context) const { udev_unref(context); }
};
struct UdevDeviceUnref {
    void operator()(udev_device* device) const { udev_device_unref(device); }
};

// Returns 0 to 15, or -1 for a character that is no hex digit.
int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

// The device is released before the context, in reverse order of their making, on every way out.
std::optional<std::string> UdevBlockProperty(const std::string& kernelName, const char* property)
{
    const std::unique_ptr<udev, UdevUnref> context(udev_new());
    if (!context) {
        return std::nullopt;
    }
    const std::unique_ptr<udev_device, UdevDeviceUnref> device(
        udev_device_new_from_subsystem_sysname(context.get(), "block", kernelName.c_str()));
    if (!device) {
        return std::nullopt;
    }
    const char* value = udev_device_get_property_value(device.get(), property);
    if (value == nullptr) {
        return std::nullopt;
    }
    // The value belongs to the device, which is released on return, so the caller gets a copy.
    return std::string(value);
}

// Turns `a\x20b` into `a b`, since 2 * 16 + 0 = 32 is a space. A backslash that starts no complete
// escape is copied as it stands, so `\x4` at the end stays.
std::string DecodeUdevEscapes(const std::string& encoded)
{
    std::string text;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '\\' && i + 3 < encoded.size() && encoded[i + 1] == 'x') {
            const int high = hexValue(encoded[i + 2]);
            const int low = hexValue(encoded[i + 3]);
            if (high >= 0 && low >= 0) {
                text += static_cast<char>(high * 16 + low);
                // Skips three characters; the loop's own step passes the fourth.
                i += 3;
                continue;
            }
        }
        text += encoded[i];
    }
    return text;
}

} // namespace tovalin
