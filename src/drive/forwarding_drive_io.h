// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A DriveIo that passes every call to another one. A DriveIo that adds something to some of
// the calls (notes them, sends them elsewhere) derives from this and overrides those alone, so
// the rest, the kind of a drive above all, is never lost on the way.

#include "drive_io.h"
#include "nvme_handle.h"
#include "scsi_handle.h"

namespace tovalin {

class ForwardingDriveIo : public DriveIo {
public:
    explicit ForwardingDriveIo(DriveIo& inner) : m_inner(inner) {}

    std::unique_ptr<DriveHandle> open(int driveNumber, IoStatus& status) override
    {
        return m_inner.open(driveNumber, status);
    }
    std::unique_ptr<DriveHandle> openForPowerMode(int driveNumber, IoStatus& status) override
    {
        return m_inner.openForPowerMode(driveNumber, status);
    }
    DriveKind driveKind(int driveNumber) const override { return m_inner.driveKind(driveNumber); }
    std::unique_ptr<NvmeHandle> openNvme(int driveNumber, IoStatus& status) override
    {
        return m_inner.openNvme(driveNumber, status);
    }
    std::unique_ptr<ScsiHandle> openScsi(int driveNumber, IoStatus& status) override
    {
        return m_inner.openScsi(driveNumber, status);
    }
    std::unique_ptr<DriveHandle> openForLogs(int driveNumber, IoStatus& status) override
    {
        return m_inner.openForLogs(driveNumber, status);
    }
    std::unique_ptr<NvmeHandle> openNvmeForLogs(int driveNumber, IoStatus& status) override
    {
        return m_inner.openNvmeForLogs(driveNumber, status);
    }

protected:
    DriveIo& inner() const { return m_inner; }

private:
    DriveIo& m_inner;
};

} // namespace tovalin
