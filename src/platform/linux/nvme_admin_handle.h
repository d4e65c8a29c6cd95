// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An NVMe drive's controller on Linux, opened through the door: each of the read's admin
// commands is one exchange with it.

#include "device_door.h"
#include "drive/nvme_handle.h"

#include <memory>
#include <string>

namespace tovalin {

class NvmeAdminHandle final : public NvmeHandle {
public:
    explicit NvmeAdminHandle(std::unique_ptr<DoorHandle> door) : m_door(std::move(door)) {}

    IoStatus identifyController(std::span<std::uint8_t, kNvmeIdentifySize> out) override
    {
        return m_door->nvmeAdmin(NvmeAdminKind::IdentifyController, 0, out);
    }
    IoStatus readSmartLog(std::span<std::uint8_t, kNvmeSmartLogSize> out) override
    {
        return m_door->nvmeAdmin(NvmeAdminKind::SmartLog, 0, out);
    }
    IoStatus readErrorLog(std::span<std::uint8_t> out) override
    {
        return m_door->nvmeAdmin(NvmeAdminKind::ErrorLog, 0, out);
    }
    IoStatus readSelfTestLog(std::span<std::uint8_t, kNvmeSelfTestLogSize> out) override
    {
        return m_door->nvmeAdmin(NvmeAdminKind::SelfTestLog, 0, out);
    }
    std::string deviceName() const override { return m_door->name(); }

private:
    std::unique_ptr<DoorHandle> m_door;
};

} // namespace tovalin
