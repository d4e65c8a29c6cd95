#pragma once

// A DriveIo that passes everything to another one and keeps a copy of each sector the
// drive answered with, so that a live read can be saved and replayed byte for byte.

#include "drive/drive_io.h"
#include "recorded_sectors.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>

namespace tovalin {

class SectorRecorder final : public DriveIo {
public:
    explicit SectorRecorder(DriveIo& drives) : m_drives(drives) {}

    std::unique_ptr<DriveHandle> open(int driveNumber, IoStatus& status) override;

    // The sectors the last read got from `device` (0 to 3), each as far as it came.
    const RecordedSectors& sectorsOf(int device) const { return m_devices.at(device); }

private:
    class Handle;

    DriveIo& m_drives;
    std::array<RecordedSectors, 4> m_devices;
};

// Writes identify.bin, smart.bin and thresholds.bin into `folder` (created when missing).
// The three are written under new names and renamed into place only when all are written, and
// no symbolic link in the folder is ever followed: on failure the recording that was there
// stays whole. Returns an empty text on success, or what went wrong with the system's reason;
// a sector that was never read is an error, not an empty file.
std::string SaveRecordedSectors(const RecordedSectors& sectors,
                                const std::filesystem::path& folder);

} // namespace tovalin
