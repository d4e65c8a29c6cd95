// SPDX-License-Identifier: GPL-3.0-or-later
#include "driver_error_texts.h"

namespace tovalin {

// Turns a driver error code into text. The code is the index into this table, so the order of the
// entries carries their meaning.
const std::array<std::string_view, 11> DriverErrorTexts = {
    "No error",
    "Error from IDE controller",
    "Invalid command flag",
    "Invalid command byte",
    "Bad buffer (null, invalid addr..)",
    "Drive number not valid",
    "Invalid IOCTL",
    "Could not lock user\"s buffer",
    "Some IDE Register not valid",
    "Invalid cmd flag set",
    "Cmd issued to device not present although drive number is valid",
};

std::string DriverErrorText(std::uint8_t code)
{
    if (code < DriverErrorTexts.size()) {
        return std::string(DriverErrorTexts[code]);
    }
    // Code 10 is the last in the table; 11 gives "Unknown driver error 11".
    return "Unknown driver error " + std::to_string(code);
}

} // namespace tovalin
