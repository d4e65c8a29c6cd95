// SPDX-License-Identifier: GPL-3.0-or-later
// What the power-mode question costs beside a read: CPU per question and per read of a
// recorded drive, in this process and through the helper's request loop in a child process
// (both processes counted). With "Don't wake sleeping drives" on, a poll tick costs an awake
// drive one question more than before, and a sleeping drive the question alone.
//
// Usage: power_mode_cost [COUNT]

#include "cpu_seconds.h"
#include "drive/power_mode.h"
#include "drive/smart_reader.h"
#include "platform/linux/helper_process.h"
#include "platform/recorded/replayed_drives.h"
#include "support/door_drives.h"

#include <cstdio>
#include <functional>

using namespace tovalin;

namespace {

// CPU microseconds of this process per call of `step`.
double PerCall(int count, const std::function<void()>& step)
{
    const double before = CpuSeconds(RUSAGE_SELF);
    for (int i = 0; i < count; ++i) {
        step();
    }
    return 1e6 * (CpuSeconds(RUSAGE_SELF) - before) / count;
}

} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 20000;
    const std::filesystem::path folder =
        std::filesystem::path(TOVALIN_FIXTURES) / "ata" / "WDC_WD5000AAKS--00TMA0-12.01C01";
    ReplayedDrives direct({folder});
    TSmartResult result;
    std::string errorText;
    const auto read = [&](DriveIo& io) { ReadSmartResult(io, 0, result, errorText); };
    const auto ask = [&](DriveIo& io) { CheckPowerMode(io, 0); };

    const double readHere = PerCall(count, [&] { read(*direct.drives()); });
    const double askHere = PerCall(count, [&] { ask(*direct.drives()); });

    // The child's CPU is known once it has ended: one helper per measurement.
    const auto throughHelper = [&](const std::function<void(DriveIo&)>& step) {
        const double before = CpuSeconds(RUSAGE_SELF) + CpuSeconds(RUSAGE_CHILDREN);
        {
            HelperProcess helper({TOVALIN_HELPER_REPLAY, folder.string()}, std::chrono::seconds(10),
                                 std::chrono::seconds(10), {});
            testing::DrivesThroughDoor drives(helper, *direct.drives());
            for (int i = 0; i < count; ++i) {
                step(drives);
            }
        }
        return 1e6 * (CpuSeconds(RUSAGE_SELF) + CpuSeconds(RUSAGE_CHILDREN) - before) / count;
    };
    const double readHelper = throughHelper(read);
    const double askHelper = throughHelper(ask);

    std::printf("%d of each on a recorded drive, CPU per call:\n"
                "  in process:         read %.2f us, power-mode question %.2f us\n"
                "  through the helper: read %.2f us, power-mode question %.2f us\n",
                count, readHere, askHere, readHelper, askHelper);
    return 0;
}
