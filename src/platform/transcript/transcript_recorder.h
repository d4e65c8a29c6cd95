// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Passes every step of a read to the drives and notes it in a transcript: what
// `tovalin-smart record` and `power` keep of a read.

#include "drive/forwarding_drive_io.h"
#include "transcript.h"

#include <memory>

namespace tovalin {

class TranscriptRecorder final : public ForwardingDriveIo {
public:
    TranscriptRecorder(DriveIo& drives, Transcript& transcript)
        : ForwardingDriveIo(drives), m_transcript(transcript)
    {
    }

    std::unique_ptr<DriveHandle> open(int driveNumber, IoStatus& status) override;
    // Noted as an Open step like open(): the replay cannot tell them apart, nor needs to.
    std::unique_ptr<DriveHandle> openForPowerMode(int driveNumber, IoStatus& status) override;
    std::unique_ptr<DriveHandle> openForLogs(int driveNumber, IoStatus& status) override;
    std::unique_ptr<NvmeHandle> openNvme(int driveNumber, IoStatus& status) override;
    std::unique_ptr<NvmeHandle> openNvmeForLogs(int driveNumber, IoStatus& status) override;
    std::unique_ptr<ScsiHandle> openScsi(int driveNumber, IoStatus& status) override;

private:
    std::unique_ptr<DriveHandle> note(std::unique_ptr<DriveHandle> handle, int driveNumber,
                                      const IoStatus& status);
    std::unique_ptr<NvmeHandle> note(std::unique_ptr<NvmeHandle> handle, int driveNumber,
                                     const IoStatus& status);

    Transcript& m_transcript;
};

} // namespace tovalin
