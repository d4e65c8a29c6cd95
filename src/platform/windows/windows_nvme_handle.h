// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An NVMe drive on Windows: the inbox NVMe driver answers Identify Controller and the log pages
// as protocol-specific data of a storage property query, and takes no admin command otherwise.

#include "drive/nvme_handle.h"
#include "storage_requests.h"
#include "win32_drive_api.h"

#include <memory>

namespace tovalin {

class WindowsNvmeHandle final : public NvmeHandle {
public:
    WindowsNvmeHandle(std::unique_ptr<Win32Device> device, std::string name)
        : m_device(std::move(device)), m_name(std::move(name))
    {
    }

    IoStatus identifyController(std::span<std::uint8_t, kNvmeIdentifySize> out) override;
    IoStatus readSmartLog(std::span<std::uint8_t, kNvmeSmartLogSize> out) override;
    IoStatus readErrorLog(std::span<std::uint8_t> out) override;
    IoStatus readSelfTestLog(std::span<std::uint8_t, kNvmeSelfTestLogSize> out) override;
    std::string deviceName() const override { return m_name; }

private:
    IoStatus query(NvmeQueryKind kind, std::uint32_t logId, std::span<std::uint8_t> out);

    std::unique_ptr<Win32Device> m_device;
    std::string m_name;
};

} // namespace tovalin
