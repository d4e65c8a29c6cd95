// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An open SAS/SCSI disk on Linux: the drive layer's CDBs go to it through the door, data in
// only, and only those PermittedScsiCommand recognises.

#include "device_door.h"
#include "drive/scsi_handle.h"

#include <memory>
#include <string>

namespace tovalin {

// The largest data-in buffer a command may bring; every answer the program reads fits.
inline constexpr std::size_t kMaxScsiDataIn = 8192;

class SgScsiHandle final : public ScsiHandle {
public:
    explicit SgScsiHandle(std::unique_ptr<DoorHandle> door) : m_door(std::move(door)) {}

    ScsiReply execute(std::span<const std::uint8_t> cdb, std::span<std::uint8_t> data) override;
    std::string deviceName() const override { return m_door->name(); }

private:
    std::unique_ptr<DoorHandle> m_door;
};

} // namespace tovalin
