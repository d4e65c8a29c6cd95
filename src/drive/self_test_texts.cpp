// SPDX-License-Identifier: GPL-3.0-or-later
#include "self_test_texts.h"

#include <cstdio>

namespace tovalin {

// Puts the type and status bytes of a self-test log entry into words and tells whether a status
// means failure. The type is matched as a whole byte; a code without a name of its own is shown in
// hex as vendor or reserved, so 45h reads "Vendor (0x45)" and 85h "Reserved (0x85)". The two
// status functions look at the high nibble alone, so the percentage in the low nibble does not
// affect them.
std::string SelfTestTypeText(std::uint8_t type)
{
    switch (type) {
    case 0x00:
        return "Offline";
    case 0x01:
        return "Short offline";
    case 0x02:
        return "Extended offline";
    case 0x03:
        return "Conveyance offline";
    case 0x04:
        return "Selective offline";
    case 0x7F:
        return "Abort offline test";
    case 0x81:
        return "Short captive";
    case 0x82:
        return "Extended captive";
    case 0x83:
        return "Conveyance captive";
    case 0x84:
        return "Selective captive";
    default:
        break;
    }
    const bool vendor = (type >= 0x40 && type <= 0x7E) || type >= 0x90;
    // The longest result, such as "Reserved (0x05)", takes 15 characters and the terminator.
    char text[24];
    std::snprintf(text, sizeof text, "%s (0x%02x)", vendor ? "Vendor" : "Reserved", type);
    return text;
}

std::string SelfTestStatusText(std::uint8_t status)
{
    // Status 73h gives outcome 7, the read failure.
    const unsigned outcome = status >> 4;
    switch (outcome) {
    case 0x0:
        return "Completed without error";
    case 0x1:
        return "Aborted by host";
    case 0x2:
        return "Interrupted (host reset)";
    case 0x3:
        return "Fatal or unknown error";
    case 0x4:
        return "Completed: unknown failure";
    case 0x5:
        return "Completed: electrical failure";
    case 0x6:
        return "Completed: servo/seek failure";
    case 0x7:
        return "Completed: read failure";
    case 0x8:
        return "Completed: handling damage??";
    case kSelfTestInProgress:
        return "Self-test routine in progress";
    default:
        break;
    }
    // Reached for outcomes 9h to Eh. The text takes 20 characters and the terminator.
    char text[24];
    std::snprintf(text, sizeof text, "Unknown status (0x%x)", outcome);
    return text;
}

bool SelfTestFailed(std::uint8_t status)
{
    const unsigned outcome = status >> 4;
    // Outcomes 1 and 2 are tests cut short and Fh is one still running, so the range leaves them
    // out: 25h gives false, 73h true.
    return outcome >= 0x3 && outcome <= 0x8;
}

} // namespace tovalin
