// SPDX-License-Identifier: GPL-3.0-or-later
#include "nvme_reader.h"

#include "failure_texts.h"
#include "nvme_critical_warning.h"
#include "nvme_decoder.h"
#include "nvme_failure_texts.h"
#include "nvme_handle.h"

#include <memory>

namespace tovalin {

namespace {

// The opened controller and its identity, or null with the failure in `errorText`.
std::unique_ptr<NvmeHandle> openAndIdentify(DriveIo& io, int driveNumber, TSmartResult& result,
                                            std::string& errorText)
{
    IoStatus status;
    std::unique_ptr<NvmeHandle> handle = io.openNvme(driveNumber, status);
    if (!handle) {
        errorText = OpenFailedText(status.systemText);
        return nullptr;
    }
    // The name goes into `result` before Identify is sent, so a controller that opens but does not
    // answer is still named in the result.
    result.DeviceName = handle->deviceName();
    NvmeIdentifyData identify{};
    status = handle->identifyController(identify);
    if (!status.ok) {
        errorText = NvmeIdentifyFailedText(status.systemText);
        return nullptr;
    }
    // Decoding waits until the command has succeeded, so the zeroed `identify` of a failed command
    // never reaches `result`.
    DecodeNvmeIdentity(identify, result);
    return handle;
}

} // namespace

bool ReadNvmeIdentity(DriveIo& io, int driveNumber, TSmartResult& result, std::string& errorText)
{
    // The returned handle is a temporary, released at the end of this statement, so the controller
    // is not held once its identity is decoded.
    return openAndIdentify(io, driveNumber, result, errorText) != nullptr;
}

bool ReadNvmeSmartResult(DriveIo& io, int driveNumber, TSmartResult& result, std::string& errorText)
{
    // Held to the end of the function because the log is read through the same handle; on null,
    // `errorText` has already been filled.
    const std::unique_ptr<NvmeHandle> handle = openAndIdentify(io, driveNumber, result, errorText);
    if (!handle) {
        return false;
    }
    NvmeSmartLog log{};
    const IoStatus status = handle->readSmartLog(log);
    if (!status.ok) {
        errorText = NvmeSmartLogFailedText(status.systemText);
        return false;
    }
    DecodeNvmeHealthLog(log, result);
    // Taken from the raw log, and only after a successful read: a failed one returns above and
    // leaves `Verdict` as the caller passed it in.
    result.Verdict = NvmeCriticalWarningVerdict(log).verdict;
    return true;
}

} // namespace tovalin
