// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The window's side of the helper that holds the rights to reach the drives: every read is
// the helper's transcript (helper_protocol.h), which the window replays through the drive
// layer itself.

#include "drive/disk_size_io.h"
#include "drive/forwarding_drive_io.h"
#include "helper_protocol.h"

#include <optional>
#include <string>

namespace tovalin {

class HelperLink {
public:
    virtual ~HelperLink() = default;
    // The helper's answer, or nothing with `problem` saying why there is none.
    virtual std::optional<Transcript> ask(const HelperRequest& request, std::string& problem) = 0;
};

// Drives read through the helper. The kind of each drive comes from `local`, which needs no
// rights to tell it; every read is the helper's transcript replayed.
class HelperDriveIo final : public ForwardingDriveIo {
public:
    HelperDriveIo(HelperLink& link, DriveIo& local) : ForwardingDriveIo(local), m_link(link) {}

    std::unique_ptr<DriveHandle> open(int driveNumber, IoStatus& status) override;
    std::unique_ptr<DriveHandle> openForPowerMode(int driveNumber, IoStatus& status) override;
    std::unique_ptr<NvmeHandle> openNvme(int driveNumber, IoStatus& status) override;
    std::unique_ptr<ScsiHandle> openScsi(int driveNumber, IoStatus& status) override;
    std::unique_ptr<DriveHandle> openForLogs(int driveNumber, IoStatus& status) override;
    std::unique_ptr<NvmeHandle> openNvmeForLogs(int driveNumber, IoStatus& status) override;

private:
    std::unique_ptr<DriveHandle> replay(HelperRequestKind kind, int driveNumber, IoStatus& status);
    std::unique_ptr<NvmeHandle> replayNvme(HelperRequestKind kind, int driveNumber,
                                           IoStatus& status);

    HelperLink& m_link;
};

class HelperDiskOpener final : public DiskOpener {
public:
    explicit HelperDiskOpener(HelperLink& link) : m_link(link) {}
    std::unique_ptr<DiskSizeIo> openDisk(int driveNumber) override;

private:
    HelperLink& m_link;
};

} // namespace tovalin
