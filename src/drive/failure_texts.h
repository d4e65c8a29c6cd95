// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Every failure text of the drive layer, spelled in one place. Each takes the operating
// system's message as the platform gave it and applies the system-text rule itself.

#include "command_records.h"

#include <string>
#include <string_view>

namespace tovalin {

// The system-text rule: trailing characters below '!' (blanks, line breaks, control
// characters) and trailing full stops removed.
std::string SystemText(std::string_view platformMessage);

// Upper-case hexadecimal, zero-padded to at least four digits.
std::string Hex4(unsigned value);

std::string OpenFailedText(std::string_view platformMessage);
std::string EnableFailedText(int device, std::string_view platformMessage);
std::string IdentifyFailedText(const DRIVERSTATUS& status, std::string_view platformMessage);
std::string ReadAttributesFailedText(int device, std::string_view platformMessage,
                                     const DRIVERSTATUS& status);
std::string ReadThresholdsFailedText(int device, std::string_view platformMessage,
                                     const DRIVERSTATUS& status);
std::string SmartFailedText(std::string_view exceptionMessage);
std::string PowerModeFailedText(const DRIVERSTATUS& status, std::string_view platformMessage);

} // namespace tovalin
