#include "default_actions.h"

#include "settings_layout.h"

namespace tovalin {

void CreateReg(SettingsStores& settings, const std::vector<std::string>& rowCaptions,
               const std::vector<std::string>& driveNames,
               const std::function<TSmartResult(int driveNumber)>& readDrive)
{
    const auto store = settings.open();
    for (const std::string& caption : rowCaptions) {
        for (int n = 0; n < static_cast<int>(driveNames.size()); ++n) {
            if (driveNames[n] != caption) {
                continue;
            }
            const TSmartResult result = readDrive(n);
            if (!store->OpenKey(layout::DriveKey(caption), true)) {
                continue;
            }
            if (!store->ValueExists(layout::CreateRegDone) ||
                store->ReadInteger(layout::CreateRegDone) == 0) {
                for (int slot = 0; slot < result.AttributeCount; ++slot) {
                    if (result.AttrName[slot] != layout::TemperatureAction) {
                        store->WriteString(result.AttrName[slot], kDefaultAlertAction);
                    }
                }
            }
            store->WriteInteger(layout::CreateRegDone, 1);
        }
    }
    store->CloseKey();
}

} // namespace tovalin
