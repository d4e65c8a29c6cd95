// SPDX-License-Identifier: GPL-3.0-or-later
#include "door_permits.h"

#include "drive/ata_task_file.h"
#include "drive/command_records.h"
#include "drive/scsi_command_check.h"
#include "drive/self_test_command.h"
#include "platform/linux/sat_cdb.h"

namespace tovalin {

namespace {

// An ATA command is judged by the registers parsed out of its CDB, then by mode. The direction in
// the CDB and the caller's buffer length must both agree with what the command transfers.
std::string AtaRefusal(const DoorRequest& request, HelperMode mode)
{
    const std::optional<SatCommand> sat = ParseAtaPassThrough16(request.cdb);
    if (!sat) {
        return kNotSent;
    }
    const bool selfTest = PermittedSelfTest(sat->registers).has_value();
    if (mode == HelperMode::SelfTest) {
        return selfTest && !sat->dataIn && request.dataLength == 0 ? "" : kSelfTestsOnly;
    }
    // Tested before the general command check, so a reading helper answers with the authorization
    // text rather than kNotSent.
    if (selfTest) {
        return kNotForSelfTests;
    }
    const std::optional<AtaCommand> command = PermittedAtaCommand(sat->registers);
    const bool dataIn = command && TransferOf(*command) == AtaTransfer::DataIn;
    // A data-in command needs a buffer of exactly kSectorSize, any other exactly 0; a shorter or
    // longer one is refused.
    const bool fits = request.dataLength == (dataIn ? kSectorSize : 0);
    return command && dataIn == sat->dataIn && fits ? "" : kNotSent;
}

} // namespace

std::string DoorRefusal(const DoorRequest& request, std::optional<DoorKind> opened, HelperMode mode)
{
    const bool reading = mode == HelperMode::Read;
    switch (request.kind) {
    case DoorRequestKind::Close:
        return {};
    case DoorRequestKind::Open:
        return reading || request.doorKind != DoorKind::Scsi ? "" : kSelfTestsOnly;
    case DoorRequestKind::DiskBytes:
        return reading ? "" : kSelfTestsOnly;
    case DoorRequestKind::SgIo:
        if (opened == DoorKind::Ata) {
            return AtaRefusal(request, mode);
        }
        if (opened == DoorKind::Scsi && reading) {
            // The server sizes its reply buffer from dataLength, so the length inside the CDB must
            // equal it.
            return PermittedScsiCommand(request.cdb) &&
                           ScsiAllocationLength(request.cdb) == request.dataLength
                       ? ""
                       : kNotSent;
        }
        // Reached by an NVMe handle, by no handle, and by a SCSI handle in self-test mode.
        return reading ? kNotSent : kSelfTestsOnly;
    case DoorRequestKind::NvmeAdmin: {
        const bool selfTest = request.nvmeKind == NvmeAdminKind::DeviceSelfTest;
        // An empty `opened` also compares unequal here, so a command without a handle is refused.
        if (opened != DoorKind::Nvme) {
            return reading ? kNotSent : kSelfTestsOnly;
        }
        if (reading) {
            return selfTest ? kNotForSelfTests : "";
        }
        return selfTest ? "" : kSelfTestsOnly;
    }
    }
    return kNotSent;
}

} // namespace tovalin
