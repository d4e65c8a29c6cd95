// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The failure texts of a SAS/SCSI disk's read, with the platform's message as the other
// failure texts carry it.

#include <string>
#include <string_view>

namespace tovalin {

std::string ScsiInquiryFailedText(std::string_view platformMessage);
// For a command of the read that did not reach the drive.
std::string ScsiCommandFailedText(std::string_view command, std::string_view platformMessage);

} // namespace tovalin
