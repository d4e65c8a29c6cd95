// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The check the root helper puts in front of every CDB it is asked to send a SAS/SCSI disk.

#include <cstddef>
#include <cstdint>
#include <span>

namespace tovalin {

// Whether `cdb` is one of the reporting commands of scsi_cdb.h, field by field: the standard
// INQUIRY or one of the VPD pages the program reads; READ CAPACITY(16); LOG SENSE of a page
// the program decodes, cumulative values, with PPC and SP clear; READ DEFECT DATA(10) of the
// grown list's 4-byte header; REQUEST SENSE. Any other operation code, any other length, a
// set reserved or control bit, or a field the builders never set is refused: the helper runs
// as root and must never be talked into writing, formatting, stopping a disk or making it save
// or reset its logs.
bool PermittedScsiCommand(std::span<const std::uint8_t> cdb);

// The number of bytes a permitted `cdb` lets the disk return (its allocation length): a
// command is sent only with a buffer of exactly that size, so no disk is asked to return more
// than the buffer takes.
std::size_t ScsiAllocationLength(std::span<const std::uint8_t> cdb);

} // namespace tovalin
