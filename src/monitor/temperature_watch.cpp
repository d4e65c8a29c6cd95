// SPDX-License-Identifier: GPL-3.0-or-later
#include "temperature_watch.h"

#include "settings/alert_action.h"
#include "settings/settings_layout.h"

namespace tovalin {

// Goes through the listed rows, copying the stored limit of the watched drives into the context,
// and acts on the row of the drive asked about when its temperature is above that limit. One open
// store serves the whole walk, and its current key moves with each row, so the reads that follow
// belong to that row's drive.
bool SmartTemperature(MonitorContext& context, int driveNumber, int temperature)
{
    bool acted = false;
    const auto store = context.settings.open();
    for (int row = 0; row < context.rows.size(); ++row) {
        const DriveRow& driveRow = context.rows.row(row);
        const int n = driveRow.driveNumber;
        if (!driveRow.watched || !context.knowsDrive(n)) {
            continue;
        }
        // A drive with no stored limit keeps the tempLimit it had and is never acted on.
        if (!store->OpenKey(layout::DriveKey(driveRow.caption), false) ||
            !store->ValueExists(layout::TemperatureLimit)) {
            continue;
        }
        const std::int32_t limit = store->ReadInteger(layout::TemperatureLimit);
        context.drive(n).tempLimit = limit;
        // The limit itself is still allowed: with a limit of 50, a reading of 50 goes on to the
        // next row and 51 acts.
        if (n != driveNumber || limit >= temperature ||
            !store->ValueExists(layout::TemperatureAction)) {
            continue;
        }
        const std::string action = store->ReadString(layout::TemperatureAction);
        if (action == kActionShowMessage) {
            context.services.desktop.DesktopMessage("Temperature notify",
                                                    context.rows.driveLabel(row));
            return true;
        }
        if (action == kActionShutdown) {
            // Forced, unlike the restart below, which lets applications object.
            context.shutdown.ShutdownOrReboot(true, false);
            acted = true;
        } else if (action == kActionReboot) {
            context.shutdown.ShutdownOrReboot(false, true);
            acted = true;
        } else if (action == kActionSendMail) {
            // Started all the same: incomplete settings are reported to the user once.
            acted = context.services.mail.readyToSend();
            context.services.mail.StartMail(context.drive(n).name + "Message",
                                            std::string(layout::TemperatureAction));
        }
    }
    return acted;
}

} // namespace tovalin
