// SPDX-License-Identifier: GPL-3.0-or-later
#include "sg_scsi_handle.h"

#include "drive/scsi_command_check.h"
#include "error_text.h"

#include <algorithm>
#include <array>
#include <cerrno>

namespace tovalin {

namespace {

ScsiReply Failed(IoStatus status)
{
    ScsiReply reply;
    reply.status = std::move(status);
    return reply;
}

ScsiReply Failed(int errorNumber)
{
    return Failed(IoStatus::failure(ErrnoText(errorNumber)));
}

} // namespace

ScsiReply SgScsiHandle::execute(std::span<const std::uint8_t> cdb, std::span<std::uint8_t> data)
{
    // Only the reporting commands of the drive layer reach the disk, whoever asks, each with a
    // buffer of the size it lets the disk fill.
    if (!PermittedScsiCommand(cdb) || ScsiAllocationLength(cdb) != data.size() ||
        data.size() > kMaxScsiDataIn) {
        return Failed(EINVAL);
    }
    std::array<std::uint8_t, 252> sense{};
    const SgIoAnswer io = m_door->sgIo(cdb, data, sense);
    if (!io.sent.ok) {
        return Failed(io.sent);
    }
    if (io.hostStatus != 0) {
        return Failed(EIO); // the command never reached the disk
    }
    const std::span<const std::uint8_t> senseData(sense.data(), io.senseLength);
    if (io.status != kScsiStatusGood) {
        return RefusedScsiReply(io.status, senseData);
    }
    const auto residual = static_cast<std::size_t>(std::max(io.residual, 0));
    return GoodScsiReply(data.size() - std::min(residual, data.size()));
}

} // namespace tovalin
