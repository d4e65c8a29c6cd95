// SPDX-License-Identifier: GPL-3.0-or-later
#include "helper_link.h"

#include "transcript_replay.h"

namespace tovalin {

// Turns one open into one question to the helper: the whole transcript is fetched first, then a
// handle over it is returned. Nothing is kept between calls, so each open with a number in range
// asks again.
std::unique_ptr<DriveHandle> HelperDriveIo::replay(HelperRequestKind kind, int driveNumber,
                                                   IoStatus& status)
{
    if (!HelperRequest::inRange(driveNumber)) {
        // No drive the helper would read: failed here as the drive layer fails a drive that is
        // not there, rather than sending a request that ends the helper.
        return kind == HelperRequestKind::PowerMode ? inner().openForPowerMode(driveNumber, status)
                                                    : inner().open(driveNumber, status);
    }
    std::string problem;
    // Only the kind and the drive are filled in; the sequence number and the self-test keep their
    // defaults.
    auto transcript = m_link.ask({kind, driveNumber}, problem);
    if (!transcript) {
        // Without a transcript the link's own explanation becomes the status, so the caller sees
        // it as an ordinary failure to open.
        status = IoStatus::failure(problem);
        return nullptr;
    }
    // The replay lives on in the handle it gives out.
    return TranscriptReplay(std::move(*transcript)).open(driveNumber, status);
}

std::unique_ptr<DriveHandle> HelperDriveIo::open(int driveNumber, IoStatus& status)
{
    return replay(HelperRequestKind::ReadDrive, driveNumber, status);
}

std::unique_ptr<DriveHandle> HelperDriveIo::openForPowerMode(int driveNumber, IoStatus& status)
{
    // A kind of its own, so that opening for the power mode does not set off the full read that
    // ReadDrive asks for.
    return replay(HelperRequestKind::PowerMode, driveNumber, status);
}

std::unique_ptr<DriveHandle> HelperDriveIo::openForLogs(int driveNumber, IoStatus& status)
{
    return replay(HelperRequestKind::ReadLogs, driveNumber, status);
}

std::unique_ptr<NvmeHandle> HelperDriveIo::openNvme(int driveNumber, IoStatus& status)
{
    // The request is the same as for an ATA drive, since it does not say what type the drive is.
    // The difference lies in how the transcript is opened afterwards.
    return replayNvme(HelperRequestKind::ReadDrive, driveNumber, status);
}

std::unique_ptr<NvmeHandle> HelperDriveIo::openNvmeForLogs(int driveNumber, IoStatus& status)
{
    return replayNvme(HelperRequestKind::ReadLogs, driveNumber, status);
}

std::unique_ptr<NvmeHandle> HelperDriveIo::replayNvme(HelperRequestKind kind, int driveNumber,
                                                      IoStatus& status)
{
    // A number out of range is handed to the plain NVMe open of the local layer for both kinds,
    // logs included. It supplies the handle and status in the helper's place.
    if (!HelperRequest::inRange(driveNumber)) {
        return inner().openNvme(driveNumber, status);
    }
    std::string problem;
    auto transcript = m_link.ask({kind, driveNumber}, problem);
    if (!transcript) {
        status = IoStatus::failure(problem);
        return nullptr;
    }
    // The temporary replay is gone after this statement; the handle it returns carries on by
    // itself. The replay is given status too, so a transcript that arrived can still end in a
    // failed open.
    return TranscriptReplay(std::move(*transcript)).openNvme(driveNumber, status);
}

std::unique_ptr<ScsiHandle> HelperDriveIo::openScsi(int driveNumber, IoStatus& status)
{
    if (!HelperRequest::inRange(driveNumber)) {
        return inner().openScsi(driveNumber, status);
    }
    std::string problem;
    // Always asks for the full read, as there is no log variant for SCSI disks here.
    auto transcript = m_link.ask({HelperRequestKind::ReadDrive, driveNumber}, problem);
    if (!transcript) {
        status = IoStatus::failure(problem);
        return nullptr;
    }
    return TranscriptReplay(std::move(*transcript)).openScsi(driveNumber, status);
}

std::unique_ptr<DiskSizeIo> HelperDiskOpener::openDisk(int driveNumber)
{
    // Checked before asking, because the helper ends on a request it refuses, and that would cost
    // the later reads as well.
    if (!HelperRequest::inRange(driveNumber)) {
        return nullptr; // as for a drive the helper cannot open
    }
    std::string problem;
    auto transcript = m_link.ask({HelperRequestKind::DiskSize, driveNumber}, problem);
    // This interface has no status to fill, so the text in problem is dropped and a failed
    // question looks the same as a disk that cannot be opened: a null pointer.
    return transcript ? TranscriptReplay(std::move(*transcript)).openDisk(driveNumber) : nullptr;
}

} // namespace tovalin
