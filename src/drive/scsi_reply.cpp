// SPDX-License-Identifier: GPL-3.0-or-later
#include "scsi_reply.h"

#include "scsi_sense.h"

#include <cstdio>
#include <string>

namespace tovalin {

namespace {

// Builds the reply for a command the drive completed or refused. A good reply keeps its default
// status and sense and only gains a length; a refused one copies the sense bytes and gets a
// failure text, where sense details appear only if they decode, as in "02h (sense key 05h, ASC
// 24h, ASCQ 00h)".
std::string hexByte(std::uint8_t value)
{
    char text[4];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

} // namespace

ScsiReply GoodScsiReply(std::size_t dataLength)
{
    ScsiReply reply;
    reply.dataLength = dataLength;
    return reply;
}

ScsiReply RefusedScsiReply(std::uint8_t scsiStatus, std::span<const std::uint8_t> sense)
{
    ScsiReply reply;
    reply.scsiStatus = scsiStatus;
    reply.sense.assign(sense.begin(), sense.end());
    std::string text = "The drive answered with SCSI status " + hexByte(scsiStatus) + "h";
    const ScsiSense decoded = DecodeScsiSense(sense);
    if (!sense.empty() && decoded.errorText.empty()) {
        text += " (sense key " + hexByte(decoded.senseKey) + "h, ASC " + hexByte(decoded.asc) +
                "h, ASCQ " + hexByte(decoded.ascq) + "h)";
    }
    reply.status = IoStatus::failure(text);
    return reply;
}

} // namespace tovalin
