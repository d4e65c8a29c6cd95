// SPDX-License-Identifier: GPL-3.0-or-later
#include "failure_texts.h"

#include "blank_trim.h"
#include "driver_error_texts.h"

#include <cstdio>

namespace tovalin {

namespace {

// Builds the drive layer's failure messages from a fixed wording, the platform's message and, for
// failed commands, the two driver status bytes. The platform's message goes through SystemText
// first, so its line break or full stop cannot end up in the middle of a longer sentence. The two
// read failures share one helper and differ only in their opening words.
std::string readFailedText(std::string_view what, int device, std::string_view platformMessage,
                           const DRIVERSTATUS& status)
{
    return std::string(what) + std::to_string(device) + " : " + SystemText(platformMessage) +
           "; DriverStatus: " + DriverErrorText(status.bDriverError) +
           "; bIDEStatus=" + Hex4(status.bIDEStatus);
}

} // namespace

std::string SystemText(std::string_view platformMessage)
{
    // Walks back from the end, so only the tail is cut: "Access denied." with a line break becomes
    // "Access denied", while inner stops and blanks stay. The cast keeps bytes above 127 from
    // counting as negative and being cut from UTF-8 text. A message of nothing but such characters
    // becomes empty.
    std::size_t end = platformMessage.size();
    while (end > 0 && (static_cast<unsigned char>(platformMessage[end - 1]) < '!' ||
                       platformMessage[end - 1] == '.')) {
        --end;
    }
    return std::string(platformMessage.substr(0, end));
}

std::string Hex4(unsigned value)
{
    // Four digits is a minimum: 0x51 gives "0051", and a full 32-bit value gives eight digits,
    // which still fit.
    char text[16];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

std::string OpenFailedText(std::string_view platformMessage)
{
    return "Unable to open physical drive: " + SystemText(platformMessage);
}

std::string EnableFailedText(int device, std::string_view platformMessage)
{
    return "SMART Enable Command Failed, Drive: " + std::to_string(device) + " : " +
           SystemText(platformMessage);
}

std::string PowerModeFailedText(const DRIVERSTATUS& status, std::string_view platformMessage)
{
    return "Check Power Mode Command Failed: " + DriverErrorText(status.bDriverError) +
           " bIDEStatus=" + Hex4(status.bIDEStatus) + " : " + SystemText(platformMessage);
}

std::string IdentifyFailedText(const DRIVERSTATUS& status, std::string_view platformMessage)
{
    return "Identify Command Failed on Drive: " + DriverErrorText(status.bDriverError) +
           " bIDEStatus=" + Hex4(status.bIDEStatus) + " : " + SystemText(platformMessage);
}

std::string ReadAttributesFailedText(int device, std::string_view platformMessage,
                                     const DRIVERSTATUS& status)
{
    return readFailedText("SMART Read Attr Command Failed, Drive: ", device, platformMessage,
                          status);
}

std::string ReadThresholdsFailedText(int device, std::string_view platformMessage,
                                     const DRIVERSTATUS& status)
{
    return readFailedText("SMART Read Threshold Command Failed, Drive: ", device, platformMessage,
                          status);
}

std::string SmartFailedText(std::string_view exceptionMessage)
{
    return "SMART Failed - " + TrimBlanks(exceptionMessage);
}

} // namespace tovalin
