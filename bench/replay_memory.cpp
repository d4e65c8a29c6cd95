// SPDX-License-Identifier: GPL-3.0-or-later
// Memory of replayed drives over a long run, as `tovalin --replay` builds them: every poll asks
// each drive its power mode and reads it, as the monitor's poll does. The resident size is
// printed after 1,000, 10,000 and 100,000 polls (or the count given); a replay that keeps
// anything per read shows it growing.
//
// Usage: replay_memory [POLLS]

#include "drive/power_mode.h"
#include "drive/smart_reader.h"
#include "platform/recorded/replayed_drives.h"

#include <cstdio>
#include <fstream>
#include <string>

using namespace tovalin;

namespace {

// VmRSS of this process in KiB.
long ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    const long polls = argc > 1 ? std::atol(argv[1]) : 100000;
    const std::filesystem::path ata = std::filesystem::path(TOVALIN_FIXTURES) / "ata";
    ReplayedDrives replay({ata / "WDC_WD5000AAKS--00TMA0-12.01C01", ata / "SAMSUNG_HS122JC"});
    DriveIo& drives = *replay.drives();
    TSmartResult result;
    std::string errorText;
    std::printf("before polling: %ld KiB resident\n", ResidentKiB());
    for (long poll = 1; poll <= polls; ++poll) {
        for (int n = 0; n < replay.driveCount(); ++n) {
            CheckPowerMode(drives, n);
            ReadSmartResult(drives, n, result, errorText);
        }
        if (poll == 1000 || poll == 10000 || poll == polls) {
            std::printf("after %ld polls of %d drives: %ld KiB resident\n", poll,
                        replay.driveCount(), ResidentKiB());
        }
    }
    return 0;
}
