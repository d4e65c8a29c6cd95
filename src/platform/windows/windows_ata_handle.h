// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An ATA drive on Windows. The disk driver's S.M.A.R.T. requests carry the commands they were
// made for (IDENTIFY and the SMART commands, as the drive layer's command records); everything
// else, and every command of a driver that does not answer SMART_GET_VERSION, goes as ATA
// pass-through.

#include "drive/command_records.h"
#include "drive/drive_io.h"
#include "win32_drive_api.h"

#include <memory>
#include <optional>

namespace tovalin {

class WindowsAtaHandle final : public DriveHandle {
public:
    // `version` is the driver's answer to SMART_GET_VERSION, nothing when it gave none.
    WindowsAtaHandle(std::unique_ptr<Win32Device> device,
                     std::optional<GETVERSIONOUTPARAMS> version, std::string name);

    AtaDevices devices() const override;
    std::string deviceName() const override { return m_name; }
    AtaReply execute(const AtaRequest& request, std::span<std::uint8_t> data) override;

private:
    AtaReply viaSmartRequest(std::uint32_t controlCode, std::size_t outputLength,
                             const SENDCMDINPARAMS& record, std::span<std::uint8_t> data);
    AtaReply viaPassThrough(const AtaRequest& request, std::span<std::uint8_t> data);

    std::unique_ptr<Win32Device> m_device;
    std::optional<GETVERSIONOUTPARAMS> m_version;
    std::string m_name;
};

} // namespace tovalin
