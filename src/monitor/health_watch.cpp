#include "health_watch.h"

#include "alert_action.h"
#include "drive/attribute_state.h"
#include "settings/settings_layout.h"
#include "temperature_watch.h"

namespace tovalin {

std::int32_t ReadRun(SettingsStores& settings)
{
    const auto store = settings.open();
    if (!store->OpenKey(layout::SettingsKey, true) || !store->ValueExists(layout::AutoRun)) {
        return 0;
    }
    return store->ReadInteger(layout::AutoRun);
}

namespace {

enum class Walk { GoOn, End };

Walk actOnAttribute(MonitorContext& context, SettingsStore& store, const std::string& caption,
                    int driveNumber, const std::string& attribute)
{
    if (!store.OpenKey(layout::DriveKey(caption), false) || !store.ValueExists(attribute)) {
        return Walk::GoOn;
    }
    const std::string action = store.ReadString(attribute);
    if (action == kActionShowMessage) {
        context.services.desktop.DesktopMessage(attribute + " waring", caption);
        return Walk::End;
    }
    if (action == kActionSendMail) {
        context.services.mail.StartMail(context.DriveNames[driveNumber] + "Message", attribute);
        return Walk::End;
    }
    if (action == kActionShutdown || action == kActionReboot) {
        const bool reboot = action == kActionReboot;
        if (ReadRun(context.settings) != 0) {
            context.shutdown.ShutdownOrReboot(!reboot, reboot);
        } else {
            context.shutdown.confirmThenShutdown(!reboot, reboot);
        }
    }
    return Walk::GoOn;
}

} // namespace

void SmartMessage(MonitorContext& context, const DriveReader& readDrive)
{
    const auto store = context.settings.open();
    for (int row = 0; row < context.rows.size(); ++row) {
        if (!context.rows.row(row).watched) {
            continue;
        }
        // A copy: a nested check under a modal question must not pull the text away.
        const std::string caption = context.rows.row(row).caption;
        for (const int n : context.drivesOfRow(row)) {
            const TSmartResult result = readDrive(n);
            SmartTemperature(context, n, result.Temperature);
            for (int slot = 0; slot < result.AttributeCount; ++slot) {
                const std::string& state = result.AttrState[slot];
                const std::string& name = result.AttrName[slot];
                if (!IsBadState(state) || name == layout::TemperatureAction) {
                    continue;
                }
                if (actOnAttribute(context, *store, caption, n, name) == Walk::End) {
                    return;
                }
            }
        }
    }
}

} // namespace tovalin
