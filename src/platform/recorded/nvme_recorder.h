#pragma once

// A DriveIo that passes everything to another one and keeps a copy of the two pages an NVMe
// drive answered with, so that a live read of an NVMe drive can be saved and replayed byte
// for byte (SaveRecordedNvme).

#include "drive/drive_io.h"
#include "recorded_nvme.h"

namespace tovalin {

class NvmeRecorder final : public DriveIo {
public:
    explicit NvmeRecorder(DriveIo& drives) : m_drives(drives) {}

    std::unique_ptr<DriveHandle> open(int driveNumber, IoStatus& status) override
    {
        return m_drives.open(driveNumber, status);
    }
    DriveKind driveKind(int driveNumber) const override { return m_drives.driveKind(driveNumber); }
    std::unique_ptr<NvmeHandle> openNvme(int driveNumber, IoStatus& status) override;

    // The pages the last NVMe read got, each as far as it came.
    const RecordedNvme& recording() const { return m_recording; }

private:
    class Handle;

    DriveIo& m_drives;
    RecordedNvme m_recording;
};

} // namespace tovalin
