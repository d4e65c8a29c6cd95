// SPDX-License-Identifier: GPL-3.0-or-later
// The cost of the helper boundary: reads of two recorded drives in this process against the
// same reads through the helper's request loop in a child process (the transcript recorded
// there, sent over pipes and replayed here). CPU of both processes, per read.
//
// Usage: helper_cost [READS]

#include "cpu_seconds.h"
#include "drive/smart_reader.h"
#include "platform/linux/helper_process.h"
#include "platform/recorded/replayed_drives.h"
#include "support/door_drives.h"

#include <chrono>
#include <cstdio>

using namespace tovalin;

int main(int argc, char** argv)
{
    const int reads = argc > 1 ? std::atoi(argv[1]) : 20000;
    const std::filesystem::path fixtures = std::filesystem::path(TOVALIN_FIXTURES) / "ata";
    const std::vector<std::filesystem::path> folders = {
        fixtures / "WDC_WD5000AAKS--00TMA0-12.01C01", fixtures / "SAMSUNG_HS122JC"};
    ReplayedDrives direct(folders);
    TSmartResult result;
    std::string errorText;

    const double start = CpuSeconds(RUSAGE_SELF);
    for (int i = 0; i < reads; ++i) {
        ReadSmartResult(*direct.drives(), i % 2, result, errorText);
    }
    const double inProcess = CpuSeconds(RUSAGE_SELF) - start;

    double throughHelper = 0;
    {
        std::vector<std::string> command{TOVALIN_HELPER_REPLAY};
        for (const auto& folder : folders) {
            command.push_back(folder.string());
        }
        HelperProcess helper(command, std::chrono::seconds(10), std::chrono::seconds(10), {});
        testing::DrivesThroughDoor drives(helper, *direct.drives());
        const double before = CpuSeconds(RUSAGE_SELF);
        for (int i = 0; i < reads; ++i) {
            ReadSmartResult(drives, i % 2, result, errorText);
        }
        throughHelper = CpuSeconds(RUSAGE_SELF) - before;
    } // the helper ends here, so its CPU time is counted below
    throughHelper += CpuSeconds(RUSAGE_CHILDREN);

    std::printf("%d reads of 2 recorded drives: in process %.2f us CPU per read, through the "
                "helper %.2f us per read (both processes)\n",
                reads, 1e6 * inProcess / reads, 1e6 * throughHelper / reads);
    return 0;
}
