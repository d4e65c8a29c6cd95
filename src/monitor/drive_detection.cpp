#include "drive_detection.h"

#include "drive/attribute_state.h"
#include "drive/disk_size.h"
#include "drive/smart_reader.h"
#include "settings/log_time_text.h"
#include "settings/settings_layout.h"

namespace tovalin {

namespace {

bool settingIsOne(SettingsStore& store, std::string_view name)
{
    return store.ValueExists(name) && store.ReadInteger(name) == 1;
}

} // namespace

void SmartDetect(MonitorContext& context, const DetectionSources& sources, EventLog& log,
                 const std::filesystem::path& logFile)
{
    const auto store = context.settings.open();
    store->OpenKey(layout::SettingsKey, true);
    for (int n = 0; n < kInventoryDrives; ++n) {
        const std::string model = sources.models.GetDriveModel(n);
        if (model.empty()) {
            continue;
        }
        context.DriveNames[n] = model;
        TSmartResult result;
        std::string errorText;
        ReadSmartResult(sources.drives, n, result, errorText);

        DriveRow row;
        row.driveNumber = n;
        row.caption = model;
        row.capacity = GetDiskCapacityString(sources.disks, n) + " GB";
        row.temp = std::to_string(result.Temperature);
        for (int slot = 0; slot < result.AttributeCount; ++slot) {
            if (!IsBadState(result.AttrState[slot])) {
                row.status = "OK";
                continue;
            }
            row.status = "Warning";
            if (settingIsOne(*store, layout::MessageWhenStart)) {
                context.services.desktop.DesktopMessage(
                    "Hard Disk " + model + "  Warning Please check", "Tovalin");
            }
            if (settingIsOne(*store, layout::Log)) {
                log.add(LogTimeText(QDateTime::currentDateTime()), result.AttrState[slot],
                        model + " " + result.AttrName[slot]);
            }
            break;
        }
        context.rows.appendRow(std::move(row));
        try {
            log.save(logFile);
        } catch (const LogFileError& e) {
            context.services.dialogs.reportError(e.what());
        }
    }
}

} // namespace tovalin
