// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace tovalin {

// Where the model text of a physical drive comes from. The text is the drive's identity
// throughout the program (its row, its settings key), so it must be the same every time.
class DriveModelLookup {
public:
    virtual ~DriveModelLookup() = default;
    // The model text of drive `driveNumber`; empty when there is no such drive. Never throws.
    virtual std::string GetDriveModel(int driveNumber) = 0;
};

} // namespace tovalin
