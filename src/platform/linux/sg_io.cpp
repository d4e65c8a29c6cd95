// SPDX-License-Identifier: GPL-3.0-or-later
#include "sg_io.h"

#include "error_text.h"

#include <algorithm>
#include <cerrno>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <vector>

namespace tovalin {

// Fills the kernel's version 3 sg header from the spans and hands it over in one blocking call.
// When the ioctl itself fails, only `sent` is filled in. Otherwise the status fields are copied
// out unjudged, so an answer that was sent may still carry a refusal by the disk.
SgIoAnswer SendSgIo(int fd, std::span<const std::uint8_t> cdb, std::span<std::uint8_t> dataIn,
                    std::span<std::uint8_t> sense, unsigned timeoutMs)
{
    std::vector<std::uint8_t> command(cdb.begin(), cdb.end()); // the kernel takes it unconst
    sg_io_hdr_t io{};
    io.interface_id = 'S';
    io.cmd_len = static_cast<unsigned char>(command.size());
    io.cmdp = command.data();
    io.mx_sb_len = static_cast<unsigned char>(sense.size());
    io.sbp = sense.data();
    io.timeout = timeoutMs;
    // A command without data needs a direction of its own and a null buffer.
    io.dxfer_direction = dataIn.empty() ? SG_DXFER_NONE : SG_DXFER_FROM_DEV;
    io.dxfer_len = static_cast<unsigned int>(dataIn.size());
    io.dxferp = dataIn.empty() ? nullptr : dataIn.data();
    SgIoAnswer answer;
    if (::ioctl(fd, SG_IO, &io) != 0) {
        answer.sent = IoStatus::failure(ErrnoText(errno));
        return answer;
    }
    answer.status = io.status;
    answer.hostStatus = io.host_status;
    answer.driverStatus = io.driver_status;
    answer.residual = io.resid;
    // Bounded by the caller's buffer, so a span of `senseLength` bytes over it stays inside.
    answer.senseLength = std::min<std::size_t>(io.sb_len_wr, sense.size());
    return answer;
}

} // namespace tovalin
