#pragma once

#include "drive/smart_result.h"
#include "settings_store.h"

#include <functional>
#include <string>
#include <vector>

namespace tovalin {

inline constexpr std::string_view kDefaultAlertAction = "Show message";

// Gives every listed drive its key and, once per key, "Show message" for each of its
// attributes but the temperature. `rowCaptions` are the drive list's captions in list order;
// `driveNames` holds each listed drive's model text at its drive number (empty when the
// number is not listed); `readDrive` reads a drive into a fresh record.
void CreateReg(SettingsStores& settings, const std::vector<std::string>& rowCaptions,
               const std::vector<std::string>& driveNames,
               const std::function<TSmartResult(int driveNumber)>& readDrive);

} // namespace tovalin
