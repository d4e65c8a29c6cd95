// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "alert_action.h"
#include "drive/smart_result.h"
#include "settings_store.h"

#include <functional>
#include <string>
#include <vector>

namespace tovalin {

inline constexpr std::string_view kDefaultAlertAction = kActionShowMessage;

// A row of the drive list as CreateReg needs it: the model text that names the drive's key,
// and the drive the row shows.
struct ListedDrive {
    std::string modelText;
    int driveNumber = -1;
};

// Gives every listed drive its key and, while the key has no "CreateReg" mark, "Show message"
// for each of its attributes but the temperature that has no action yet: a stored action is
// never replaced. `drives` are the drive list's rows in list order (two drives of one model
// share one key); `readDrive` reads a drive into a fresh record.
void CreateReg(SettingsStores& settings, const std::vector<ListedDrive>& drives,
               const std::function<TSmartResult(int driveNumber)>& readDrive);

} // namespace tovalin
