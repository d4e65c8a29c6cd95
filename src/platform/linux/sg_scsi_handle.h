// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An open SAS/SCSI disk on Linux: the drive layer's CDBs go to it with SG_IO, data in only, and
// only those PermittedScsiCommand recognises.

#include "drive/scsi_handle.h"
#include "unique_fd.h"

#include <string>

namespace tovalin {

// The largest data-in buffer a command may bring; every answer the program reads fits.
inline constexpr std::size_t kMaxScsiDataIn = 8192;

class SgScsiHandle final : public ScsiHandle {
public:
    SgScsiHandle(UniqueFd fd, std::string name) : m_fd(std::move(fd)), m_name(std::move(name)) {}

    ScsiReply execute(std::span<const std::uint8_t> cdb, std::span<std::uint8_t> data) override;
    std::string deviceName() const override { return m_name; }

private:
    UniqueFd m_fd;
    std::string m_name;
};

} // namespace tovalin
