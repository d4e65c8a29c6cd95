// SPDX-License-Identifier: GPL-3.0-or-later
#include "sg_scsi_handle.h"

#include "drive/scsi_command_check.h"
#include "error_text.h"
#include "linux_drive_io.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <vector>

namespace tovalin {

namespace {

ScsiReply Failed(int errorNumber)
{
    ScsiReply reply;
    reply.status = IoStatus::failure(ErrnoText(errorNumber));
    return reply;
}

} // namespace

ScsiReply SgScsiHandle::execute(std::span<const std::uint8_t> cdb, std::span<std::uint8_t> data)
{
    // Only the reporting commands of the drive layer reach the disk, whoever asks.
    if (!PermittedScsiCommand(cdb) || data.size() > kMaxScsiDataIn) {
        return Failed(EINVAL);
    }
    std::vector<std::uint8_t> command(cdb.begin(), cdb.end());
    std::array<std::uint8_t, 252> sense{};
    sg_io_hdr_t io{};
    io.interface_id = 'S';
    io.cmd_len = static_cast<unsigned char>(command.size());
    io.cmdp = command.data();
    io.mx_sb_len = sense.size();
    io.sbp = sense.data();
    io.timeout = kSatCommandTimeoutMs;
    io.dxfer_direction = data.empty() ? SG_DXFER_NONE : SG_DXFER_FROM_DEV;
    io.dxfer_len = static_cast<unsigned int>(data.size());
    io.dxferp = data.data();
    if (::ioctl(m_fd.get(), SG_IO, &io) != 0) {
        return Failed(errno);
    }
    if (io.host_status != 0) {
        return Failed(EIO); // the command never reached the disk
    }
    const std::span<const std::uint8_t> senseData(
        sense.data(), std::min<std::size_t>(io.sb_len_wr, sense.size()));
    if (io.status != kScsiStatusGood) {
        return RefusedScsiReply(io.status, senseData);
    }
    const auto residual = static_cast<std::size_t>(std::max(io.resid, 0));
    return GoodScsiReply(data.size() - std::min(residual, data.size()));
}

} // namespace tovalin
