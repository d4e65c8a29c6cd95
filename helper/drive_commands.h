// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The commands of each request the helper serves, run against the drives with every step
// noted in the answer's transcript. They are the commands the drive layer sends for the same
// question (ReadSmartResult, CheckPowerMode), in the same order, so the window's replay of the
// transcript through the drive layer meets each one where it expects it. Nothing read is
// decoded here, and a size is the kernel's byte count alone: no sector of a disk is read.

#include "drive/disk_size_io.h"
#include "drive/drive_io.h"
#include "drive/self_test_starter.h"
#include "platform/transcript/helper_protocol.h"
#include "platform/transcript/transcript.h"

namespace tovalin {

Transcript RunRequest(const HelperRequest& request, DriveIo& drives, DiskOpener& disks);

// A self-test request: the test started (or stopped) and one step saying whether the drive took
// it, with the device it was sent to.
Transcript RunSelfTest(const HelperRequest& request, SelfTestStarter& starter);

} // namespace tovalin
