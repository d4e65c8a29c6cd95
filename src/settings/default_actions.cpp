// SPDX-License-Identifier: GPL-3.0-or-later
#include "default_actions.h"

#include "settings_layout.h"

namespace tovalin {

// Gives the attributes of listed drives a default alert action in the settings. For each drive it
// reads the attributes, opens or creates the model's key, fills in missing actions while the mark
// is absent or 0, and then sets the mark. One store serves the whole loop, so each OpenKey moves
// it to the next drive's key.
void CreateReg(SettingsStores& settings, const std::vector<ListedDrive>& drives,
               const std::function<TSmartResult(int driveNumber)>& readDrive)
{
    const auto store = settings.open();
    for (const ListedDrive& drive : drives) {
        const TSmartResult result = readDrive(drive.driveNumber);
        if (!store->OpenKey(layout::DriveKey(drive.modelText), true)) {
            continue;
        }
        // A second drive of the same model finds the mark set and adds nothing.
        if (!store->ValueExists(layout::CreateRegDone) ||
            store->ReadInteger(layout::CreateRegDone) == 0) {
            for (int slot = 0; slot < result.AttributeCount; ++slot) {
                const std::string& name = result.AttrName[slot];
                // A key made again by "Apply" has no mark, yet may hold the user's actions.
                if (name != layout::TemperatureAction && !store->ValueExists(name)) {
                    store->WriteString(name, kDefaultAlertAction);
                }
            }
        }
        store->WriteInteger(layout::CreateRegDone, 1);
    }
    store->CloseKey();
}

} // namespace tovalin
