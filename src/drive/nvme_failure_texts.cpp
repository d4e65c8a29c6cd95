// SPDX-License-Identifier: GPL-3.0-or-later
#include "nvme_failure_texts.h"

#include "failure_texts.h"

namespace tovalin {

// Builds the failure texts of the two NVMe admin commands by putting a fixed heading before the
// platform's message, passed through SystemText.
std::string NvmeIdentifyFailedText(std::string_view platformMessage)
{
    return "NVMe Identify Controller Failed: " + SystemText(platformMessage);
}

std::string NvmeSmartLogFailedText(std::string_view platformMessage)
{
    return "NVMe SMART Log Read Failed: " + SystemText(platformMessage);
}

} // namespace tovalin
