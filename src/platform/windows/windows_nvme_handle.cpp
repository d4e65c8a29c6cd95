// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows_nvme_handle.h"

#include "system_message.h"

#include <algorithm>
#include <windows.h>

namespace tovalin {

namespace {

// Reads an NVMe drive's identify data and log pages through storage property queries. The public
// reads differ only in query kind, log page number and buffer, and all of them go through query.
// It builds the request, sends it and checks the answer before copying, so the caller's buffer
// stays untouched on failure.
constexpr std::uint32_t kErrorInformationLog = 0x01;
constexpr std::uint32_t kSmartHealthLog = 0x02;
constexpr std::uint32_t kSelfTestLog = 0x06;

} // namespace

IoStatus WindowsNvmeHandle::identifyController(std::span<std::uint8_t, kNvmeIdentifySize> out)
{
    return query(NvmeQueryKind::IdentifyController, 0, out);
}

IoStatus WindowsNvmeHandle::readSmartLog(std::span<std::uint8_t, kNvmeSmartLogSize> out)
{
    return query(NvmeQueryKind::LogPage, kSmartHealthLog, out);
}

IoStatus WindowsNvmeHandle::readErrorLog(std::span<std::uint8_t> out)
{
    // The span's length is the length requested, so the caller decides how much of the log is
    // read.
    return query(NvmeQueryKind::LogPage, kErrorInformationLog, out);
}

IoStatus WindowsNvmeHandle::readSelfTestLog(std::span<std::uint8_t, kNvmeSelfTestLogSize> out)
{
    return query(NvmeQueryKind::LogPage, kSelfTestLog, out);
}

IoStatus WindowsNvmeHandle::query(NvmeQueryKind kind, std::uint32_t logId,
                                  std::span<std::uint8_t> out)
{
    const std::vector<std::uint8_t> in = NvmeProtocolQuery(kind, logId, out.size());
    // The answer uses the same layout as the request and so gets the same size.
    std::vector<std::uint8_t> answer(in.size());
    const Win32Result result = m_device->control(kIoctlStorageQueryProperty, in, answer);
    if (!result.ok) {
        return IoStatus::failure(SystemMessage(result.error));
    }
    // Only the bytes the driver reports are parsed, capped at the buffer's size.
    const auto data =
        NvmeProtocolData(std::span<const std::uint8_t>(answer).first(
                             std::min<std::size_t>(result.bytesReturned, answer.size())),
                         out.size());
    if (!data) {
        // The driver answered with something else than the data asked for.
        return IoStatus::failure(SystemMessage(ERROR_INVALID_DATA));
    }
    std::copy(data->begin(), data->end(), out.begin());
    return IoStatus::success();
}

} // namespace tovalin
