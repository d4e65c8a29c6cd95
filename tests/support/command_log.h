// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Passes every call to the drives it wraps and notes, per drive, the ATA commands sent to
// it: "E5" for CHECK POWER MODE, "EC" for IDENTIFY, "B0/D0" for a S.M.A.R.T. command with its
// feature; and the SCSI commands sent to a SAS/SCSI disk by the names their recorded answers
// have ("inquiry", "log-0d"). It shows which commands the monitor sent to a real drive in the
// guest tests. Reads on several threads at once are noted safely.

#include "drive/forwarding_drive_io.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace tovalin {

class CommandLog final : public ForwardingDriveIo {
public:
    explicit CommandLog(DriveIo& drives) : ForwardingDriveIo(drives) {}

    std::unique_ptr<DriveHandle> open(int driveNumber, IoStatus& status) override;
    std::unique_ptr<DriveHandle> openForPowerMode(int driveNumber, IoStatus& status) override;
    std::unique_ptr<ScsiHandle> openScsi(int driveNumber, IoStatus& status) override;

    // The commands sent to drive `driveNumber` so far, in order.
    std::vector<std::string> commandsOf(int driveNumber) const;
    void clear();

private:
    class Handle;
    class ScsiNoting;
    std::unique_ptr<DriveHandle> wrap(std::unique_ptr<DriveHandle> inner, int driveNumber);
    void note(int driveNumber, std::string command);

    mutable std::mutex m_mutex;
    std::map<int, std::vector<std::string>> m_commands;
};

} // namespace tovalin
