// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The failure texts of an NVMe read. Opening the drive fails with the same text as for any
// other drive; the two admin commands have texts of their own.

#include <string>
#include <string_view>

namespace tovalin {

std::string NvmeIdentifyFailedText(std::string_view platformMessage);
std::string NvmeSmartLogFailedText(std::string_view platformMessage);

} // namespace tovalin
