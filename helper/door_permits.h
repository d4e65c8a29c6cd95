// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What tovalin-helper lets through its door, in each of its two modes. A reading helper sends
// the commands the drive layer reads with, each with its own direction and length, and nothing
// that starts a self-test; a self-test helper starts and stops self-tests and does nothing else.
// Every CDB is checked whole: an ATA command only as the ATA PASS-THROUGH the window's side
// builds, a SAS/SCSI command only as one of the reporting commands.

#include "platform/linux/door_protocol.h"

#include <optional>
#include <string>

namespace tovalin {

enum class HelperMode { Read, SelfTest };

inline constexpr const char* kNotForSelfTests =
    "Refused: this helper was started to read the drives, and starting a self-test needs an "
    "authorization of its own";
inline constexpr const char* kSelfTestsOnly =
    "Refused: this helper was started for self-tests only";
inline constexpr const char* kNotSent = "Refused: this helper does not send that command";

// Why a helper in `mode` does not serve `request`, or empty when it does. `opened` is the door
// kind of the handle a command names (nothing for a request that names no handle).
std::string DoorRefusal(const DoorRequest& request, std::optional<DoorKind> opened,
                        HelperMode mode);

} // namespace tovalin
