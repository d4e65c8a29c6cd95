// SPDX-License-Identifier: GPL-3.0-or-later
#include "drive_detection.h"

#include "drive/attribute_state.h"
#include "drive/disk_size.h"
#include "drive/media_health.h"
#include "drive/nvme_critical_warning.h"
#include "drive/smart_reader.h"
#include "drive_status.h"
#include "settings/log_time_text.h"
#include "settings/settings_layout.h"

#include <QDateTime>

namespace tovalin {

std::optional<DetectedDrive> DetectDrive(const DetectionSources& sources, int n)
{
    DetectedDrive drive;
    drive.driveNumber = n;
    try {
        drive.model = sources.models->GetDriveModel(n);
    } catch (...) {
        return std::nullopt; // a model lookup that fails is the same as no drive
    }
    if (drive.model.empty()) {
        return std::nullopt;
    }
    try {
        std::string errorText;
        ReadSmartResult(*sources.drives, n, drive.result, errorText);
        drive.capacity = GetDiskCapacityString(*sources.disks, n) + " GB";
    } catch (...) {
        ResetSmartResult(drive.result); // out of memory: a failed read, and the drive still listed
    }
    return drive;
}

StartUpDetection::StartUpDetection(MonitorContext& context, EventLog& log,
                                   std::optional<std::filesystem::path> logFile,
                                   std::function<void()> finished)
    : m_context(context), m_log(log), m_logFile(std::move(logFile)),
      m_onFinished(std::move(finished))
{
}

void StartUpDetection::begin(int driveCount)
{
    m_context.setDriveCount(driveCount);
    m_back.assign(m_context.drives.size(), std::nullopt);
    if (m_back.empty()) {
        finish();
    }
}

void StartUpDetection::driveBack(int n, std::optional<DetectedDrive> drive)
{
    if (!m_context.knowsDrive(n) || m_back.at(static_cast<std::size_t>(n))) {
        return;
    }
    Back& back = m_back.at(static_cast<std::size_t>(n)).emplace();
    if (drive) {
        m_listed = true;
        m_context.drive(n).name = drive->model;
        m_context.drive(n).binding = BindingOf(drive->result);
        DriveRow row;
        row.driveNumber = n;
        row.caption = drive->model;
        row.capacity = drive->capacity;
        row.temp = std::to_string(drive->result.Temperature);
        row.status = DriveStatus(drive->result);
        row.mediaProblems = MediaProblemsLine(MediaHealthOf(drive->result), m_context.wearLevel);
        m_context.rows.addRow(std::move(row));
        if (const auto slot = FirstBadSlot(drive->result)) {
            back.notice =
                Notice{drive->model, drive->result.AttrState[*slot], drive->result.AttrName[*slot]};
        } else if (drive->result.Verdict == DriveVerdict::Failing &&
                   !VerdictIsAnAttribute(drive->result)) {
            back.notice = Notice{drive->model, std::string(kStateFailingNow),
                                 std::string(layout::VerdictAction)};
        }
    }
    raiseNotices();
}

void StartUpDetection::raiseNotices()
{
    for (; m_nextNotice < m_back.size() && m_back[m_nextNotice]; ++m_nextNotice) {
        const std::optional<Notice>& notice = m_back[m_nextNotice]->notice;
        if (!notice) {
            continue;
        }
        if (isOn(layout::MessageWhenStart)) {
            m_context.services.desktop.DesktopMessage(
                "Hard Disk " + notice->model + "  Warning Please check", "Tovalin");
        }
        if (isOn(layout::Log)) {
            m_log.add(LogTimeText(QDateTime::currentDateTime()), notice->state,
                      notice->model + " " + notice->attribute);
        }
    }
    if (m_nextNotice == m_back.size()) {
        finish();
    }
}

// A value that cannot be read (of the wrong type) is reported once and counts as off: a notice
// never costs a drive its row.
bool StartUpDetection::isOn(std::string_view name)
{
    std::optional<bool>& known = name == layout::Log ? m_logOn : m_messageWhenStart;
    if (known) {
        return *known;
    }
    known = false;
    try {
        const auto store = m_context.settings.open();
        *known = store->OpenKey(layout::SettingsKey, true) && store->ValueExists(name) &&
                 store->ReadInteger(name) == 1;
    } catch (const std::exception& e) {
        m_context.services.dialogs.reportError(e.what());
    }
    return *known;
}

void StartUpDetection::finish()
{
    if (m_finished) {
        return;
    }
    m_finished = true;
    // Once per start-up, after the last drive: the lines of this run are appended.
    if (m_listed && m_logFile) {
        try {
            m_log.save(*m_logFile);
        } catch (const LogFileError& e) {
            m_context.services.dialogs.reportError(e.what());
        }
    }
    m_onFinished();
}

} // namespace tovalin
