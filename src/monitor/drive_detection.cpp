// SPDX-License-Identifier: GPL-3.0-or-later
#include "drive_detection.h"

#include "drive/disk_size.h"
#include "drive/media_health.h"
#include "drive/smart_reader.h"
#include "drive_status.h"

namespace tovalin {

// Reads drives for the start-up inventory and turns the results into rows, notices and one log
// save. DetectDrive gathers one drive's data; StartUpDetection takes each result through
// driveBack, adds the row at once and keeps the notice in a slot per drive number until all lower
// numbers are in. begin must come first, because it sizes those slots.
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
        // The outcome is not looked at: a drive whose read fails is listed all the same.
        ReadSmartResult(*sources.drives, n, drive.result, errorText);
        drive.capacity = GetDiskCapacityString(*sources.disks, n) + " GB";
    } catch (...) {
        ResetSmartResult(drive.result); // out of memory: a failed read, and the drive still listed
    }
    return drive;
}

DriveRow RowOf(const DetectedDrive& drive, int wearLevel)
{
    DriveRow row;
    row.driveNumber = drive.driveNumber;
    row.caption = drive.model;
    row.capacity = drive.capacity;
    row.temp = std::to_string(drive.result.Temperature);
    row.status = DriveStatus(drive.result);
    row.mediaProblems = MediaProblemsLine(MediaHealthOf(drive.result), wearLevel);
    return row;
}

StartUpDetection::StartUpDetection(MonitorContext& context, EventLog& log,
                                   std::optional<std::filesystem::path> logFile,
                                   std::function<void()> finished)
    : m_context(context), m_log(log), m_logFile(std::move(logFile)),
      m_onFinished(std::move(finished)), m_notices(context, log)
{
}

void StartUpDetection::begin(int driveCount)
{
    m_context.setDriveCount(driveCount);
    m_back.assign(m_context.drives.size(), std::nullopt);
    // With no drives, no driveBack would ever come to end the detection.
    if (m_back.empty()) {
        finish();
    }
}

void StartUpDetection::driveBack(int n, std::optional<DetectedDrive> drive)
{
    // A second answer for a number is dropped, so it can add no second row.
    if (!m_context.knowsDrive(n) || m_back.at(static_cast<std::size_t>(n))) {
        return;
    }
    // Filled also for a number without a drive, since an empty slot would hold back the notices of
    // all higher numbers.
    Back& back = m_back.at(static_cast<std::size_t>(n)).emplace();
    if (drive) {
        m_listed = true;
        m_context.drive(n).name = drive->model;
        m_context.drive(n).binding = BindingOf(drive->result);
        m_context.rows.addRow(RowOf(*drive, m_context.wearLevel));
        back.notice = StartNoticeOf(drive->model, drive->result);
    }
    raiseNotices();
}

void StartUpDetection::raiseNotices()
{
    // With 0 and 2 back, m_nextNotice stays at 1; when 1 comes back, the loop passes both 1 and 2.
    for (; m_nextNotice < m_back.size() && m_back[m_nextNotice]; ++m_nextNotice) {
        if (const std::optional<StartNotice>& notice = m_back[m_nextNotice]->notice) {
            m_notices.raise(*notice);
        }
    }
    if (m_nextNotice == m_back.size()) {
        finish();
    }
}

void StartUpDetection::finish()
{
    if (m_finished) {
        return;
    }
    // Set before the save and the callback, so a nested call during either returns at once.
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
