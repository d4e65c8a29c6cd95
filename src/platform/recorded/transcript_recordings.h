// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The recorded files of a read, taken from its transcript: the one recording a read makes.
// `tovalin-smart record` writes them, and `decode` and `tovalin --replay` replay them.

#include "platform/transcript/transcript.h"
#include "recorded_nvme.h"
#include "recorded_scsi.h"
#include "recorded_sectors.h"

namespace tovalin {

// The three sectors device `device` answered with; one it did not answer stays unread.
RecordedSectors RecordedSectorsOf(const Transcript& transcript, int device);

// The two pages an NVMe drive answered with; one it did not answer stays unread.
RecordedNvme RecordedNvmeOf(const Transcript& transcript);

// What a SAS/SCSI disk answered, one answer per command; a command that did not reach it is
// left out.
RecordedScsi RecordedScsiOf(const Transcript& transcript);

} // namespace tovalin
