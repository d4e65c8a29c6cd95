#include "drive_detection.h"

#include "drive/disk_size.h"
#include "drive/media_health.h"
#include "drive/smart_reader.h"
#include "drive_status.h"
#include "settings/log_time_text.h"
#include "settings/settings_layout.h"

#include <map>

namespace tovalin {

namespace {

// "MessageWhenStart" and "Log", read when a drive first needs them. A value that cannot be read
// (of the wrong type) is reported once and counts as off: a notice never costs a drive its row.
class StartUpSwitches {
public:
    StartUpSwitches(SettingsStore& store, UserDialogs& dialogs) : m_store(store), m_dialogs(dialogs)
    {
    }

    bool isOn(std::string_view name)
    {
        const auto known = m_known.find(name);
        if (known != m_known.end()) {
            return known->second;
        }
        bool on = false;
        try {
            on = m_store.ValueExists(name) && m_store.ReadInteger(name) == 1;
        } catch (const std::exception& e) {
            m_dialogs.reportError(e.what());
        }
        m_known.emplace(name, on);
        return on;
    }

private:
    SettingsStore& m_store;
    UserDialogs& m_dialogs;
    std::map<std::string_view, bool> m_known;
};

} // namespace

void SmartDetect(MonitorContext& context, const DetectionSources& sources, EventLog& log,
                 const std::optional<std::filesystem::path>& logFile)
{
    const auto store = context.settings.open();
    store->OpenKey(layout::SettingsKey, true);
    StartUpSwitches switches(*store, context.services.dialogs);
    context.setDriveCount(sources.count.driveCount());
    for (int n = 0; n < static_cast<int>(context.DriveNames.size()); ++n) {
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
        row.status = DriveStatus(result);
        row.mediaProblems = MediaProblemsLine(MediaHealthOf(result), context.wearLevel);
        context.rows.appendRow(std::move(row)); // before anything that can fail

        if (const auto slot = FirstBadSlot(result)) {
            if (switches.isOn(layout::MessageWhenStart)) {
                context.services.desktop.DesktopMessage(
                    "Hard Disk " + model + "  Warning Please check", "Tovalin");
            }
            if (switches.isOn(layout::Log)) {
                log.add(LogTimeText(QDateTime::currentDateTime()), result.AttrState[*slot],
                        model + " " + result.AttrName[*slot]);
            }
        }
        if (!logFile) {
            continue;
        }
        try {
            log.save(*logFile);
        } catch (const LogFileError& e) {
            context.services.dialogs.reportError(e.what());
        }
    }
}

} // namespace tovalin
