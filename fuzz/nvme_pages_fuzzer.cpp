// SPDX-License-Identifier: GPL-3.0-or-later
// The NVMe decoding as a read meets it: one input is a drive's Identify Controller data (4096
// bytes) and its SMART / Health log (512 bytes), zeros where the input ends, replayed through
// a recorded drive and read with ReadSmartResult.

#include "drive/smart_reader.h"
#include "fuzz_check.h"
#include "platform/recorded/recorded_drive_io.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>

using namespace tovalin;
using tovalin::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    NvmeIdentifyData identify{};
    NvmeSmartLog log{};
    const std::size_t identifyEnd = std::min(size, identify.size());
    std::copy(data, data + identifyEnd, identify.begin());
    // Measured from the start of the input, so an input that ends within the identify data gives
    // an empty copy here and a log of zeros. With 4096 and 512 bytes, an input of 4200 puts 104
    // bytes in the log; anything past 4608 is ignored.
    const std::size_t logEnd = std::min(size, identify.size() + log.size());
    std::copy(data + identifyEnd, data + logEnd, log.begin());

    RecordedDrive drive;
    drive.nvme = RecordedNvme::fromBytes(identify, log);
    RecordedDriveIo drives;
    drives.setDrive(0, drive);

    TSmartResult result;
    std::string errorText;
    const bool ok = ReadSmartResult(drives, 0, result, errorText);

    static const std::set<std::string> kStates = {"Always passes", "OK", "Failing Now",
                                                  "Failed In Past", "Warning"};
    // Both pages are whole whatever the input size, so even an empty input, read as zeros, must
    // succeed.
    Require(ok, "two whole pages always read");
    Require(result.AttributeCount > 0 && result.AttributeCount <= 30,
            "the health fields fill slots");
    Require(result.FailingCount >= 0 && result.WarningCount >= 0 &&
                result.FailingCount + result.WarningCount <= result.AttributeCount,
            "failing and warning counts within the attributes");
    // 0 K gives -273 and 65535 K gives 65262, the two ends of the range.
    Require(result.Temperature >= -273 && result.Temperature <= 65535 - 273,
            "a temperature from kelvin in 16 bits");
    // The log's counters are wider than these fields, so a huge one must stop at a limit instead
    // of turning negative.
    Require(result.HoursRunning >= 0 && result.PowerCycles >= 0, "counters are held, not wrapped");
    for (int slot = 0; slot < result.AttributeCount; ++slot) {
        Require(kStates.count(result.AttrState[slot]) == 1, "a state is one of the five");
        // The floor is -273 and not 0 because a temperature in Celsius may be among the values.
        Require(result.AttrRaw[slot] >= -273, "a raw value is held, not wrapped");
    }
    return 0;
}
