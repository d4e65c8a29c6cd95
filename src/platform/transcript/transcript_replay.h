// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Replays a transcript: each call the drive layer makes must be the next step the transcript
// holds, and gets that step's answer. A call the transcript does not hold fails with a text
// that says so; the drive layer then reports the read as failed as it would any other.

#include "drive/disk_size_io.h"
#include "drive/drive_io.h"
#include "drive/nvme_handle.h"
#include "drive/scsi_handle.h"
#include "transcript.h"

#include <memory>

namespace tovalin {

class TranscriptReplay {
public:
    static constexpr const char* kMismatchText =
        "The answer of Tovalin's helper does not match the read";

    explicit TranscriptReplay(Transcript transcript);

    std::unique_ptr<DriveHandle> open(int driveNumber, IoStatus& status);
    std::unique_ptr<NvmeHandle> openNvme(int driveNumber, IoStatus& status);
    std::unique_ptr<ScsiHandle> openScsi(int driveNumber, IoStatus& status);

    struct Cursor;

private:
    std::shared_ptr<Cursor> m_cursor;
};

// Drives that answer from one transcript: a recorded read replayed as a drive.
class TranscriptDriveIo final : public DriveIo {
public:
    TranscriptDriveIo(Transcript transcript, DriveKind kind)
        : m_replay(std::move(transcript)), m_kind(kind)
    {
    }
    DriveKind driveKind(int) const override { return m_kind; }
    std::unique_ptr<DriveHandle> open(int driveNumber, IoStatus& status) override
    {
        return m_replay.open(driveNumber, status);
    }
    std::unique_ptr<NvmeHandle> openNvme(int driveNumber, IoStatus& status) override
    {
        return m_replay.openNvme(driveNumber, status);
    }
    std::unique_ptr<ScsiHandle> openScsi(int driveNumber, IoStatus& status) override
    {
        return m_replay.openScsi(driveNumber, status);
    }

private:
    TranscriptReplay m_replay;
    DriveKind m_kind;
};

} // namespace tovalin
