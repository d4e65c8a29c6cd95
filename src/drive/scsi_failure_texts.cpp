// SPDX-License-Identifier: GPL-3.0-or-later
#include "scsi_failure_texts.h"

#include "failure_texts.h"

namespace tovalin {

// Builds the texts for commands that failed: a fixed SCSI prefix, the command, then the platform's
// message as SystemText gives it.
std::string ScsiInquiryFailedText(std::string_view platformMessage)
{
    return "SCSI INQUIRY Failed: " + SystemText(platformMessage);
}

std::string ScsiCommandFailedText(std::string_view command, std::string_view platformMessage)
{
    return "SCSI " + std::string(command) + " Failed: " + SystemText(platformMessage);
}

} // namespace tovalin
