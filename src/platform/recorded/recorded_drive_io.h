// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A DriveIo that replays recorded drives instead of talking to drives: an ATA drive's sectors
// (up to four devices behind one handle) or an NVMe drive's two admin-command answers. It
// keeps nothing per read, so a replay can run for as long as a monitor polls it.

#include "drive/drive_io.h"
#include "recorded_nvme.h"
#include "recorded_scsi.h"
#include "recorded_sectors.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace tovalin {

// One recorded physical drive: up to four devices behind its handle, or, when `nvme` is set,
// an NVMe drive (which takes no ATA command), or, when `scsi` is set, a SAS/SCSI disk.
struct RecordedDrive {
    std::uint8_t deviceMap = 0x01;
    std::array<std::optional<RecordedSectors>, 4> devices;
    std::optional<RecordedNvme> nvme;
    std::optional<RecordedScsi> scsi;
    // Why the drive cannot be opened (an errno-style code), when it cannot.
    int openErrorCode = 0;
    // The count register a CHECK POWER MODE answer carries (FFh: active or idle, 80h: idle,
    // 00h: standby), with status "ready"; nothing: the answer carries no registers, as from a
    // bridge that does not hand them back.
    std::optional<std::uint8_t> powerModeCount = 0xFF;
    // The LBA Mid and High registers a SMART RETURN STATUS answer carries (4Fh/C2h: passed,
    // F4h/2Ch: failing); nothing: the answer carries no registers, so the verdict is unknown.
    // A recording of sectors alone holds no verdict.
    std::optional<std::pair<std::uint8_t, std::uint8_t>> verdictRegisters;
    // The name its handles give for the device ("sdb"); recordings keep none.
    std::string deviceName;
};

class RecordedDriveIo final : public DriveIo {
public:
    RecordedDriveIo() = default;
    // Drive 0 replaying `folder`: an NVMe drive when the folder holds an NVMe recording, a
    // SAS/SCSI disk when it holds a SCSI one, else device 0 of an ATA drive; a folder that does
    // not exist cannot be opened.
    explicit RecordedDriveIo(const std::filesystem::path& folder);

    void setDrive(int driveNumber, RecordedDrive drive);
    RecordedDrive& drive(int driveNumber);

    std::unique_ptr<DriveHandle> open(int driveNumber, IoStatus& status) override;
    DriveKind driveKind(int driveNumber) const override;
    std::unique_ptr<NvmeHandle> openNvme(int driveNumber, IoStatus& status) override;
    std::unique_ptr<ScsiHandle> openScsi(int driveNumber, IoStatus& status) override;

private:
    // The drive, or null with `status` set when there is none or it does not open.
    const RecordedDrive* opened(int driveNumber, IoStatus& status) const;

    std::map<int, RecordedDrive> m_drives;
};

// The text of an errno-style code, as recorded drives report their failures.
std::string ErrorCodeText(int errorCode);

} // namespace tovalin
