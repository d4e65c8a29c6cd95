// SPDX-License-Identifier: GPL-3.0-or-later
// The ATA sector decoding as a read meets it: one input is the three sectors of a recorded
// drive (IDENTIFY, SMART READ DATA, SMART READ THRESHOLDS, 512 bytes each, zeros where the
// input ends), replayed as a recorded drive and read with ReadSmartResult.

#include "drive/smart_reader.h"
#include "fuzz_check.h"
#include "support/fake_drive_io.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>

using namespace tovalin;
using tovalin::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Sector sectors[3] = {};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t start = std::min(size, i * kSectorSize);
        const std::size_t end = std::min(size, start + kSectorSize);
        std::copy(data + start, data + end, sectors[i].begin());
    }
    RecordedDrive drive;
    drive.devices[0] = RecordedSectors::fromBytes(sectors[0], sectors[1], sectors[2]);
    // The tests' double around the recorded drive: it counts the handles left open.
    FakeDriveIo drives;
    drives.setDrive(0, drive);

    TSmartResult result;
    std::string errorText;
    const bool ok = ReadSmartResult(drives, 0, result, errorText);

    static const std::set<std::string> kStates = {"Always passes", "OK", "Failing Now",
                                                  "Failed In Past", "Warning"};
    Require(result.AttributeCount >= 0 && result.AttributeCount <= 30, "at most 30 attributes");
    Require(result.FailingCount >= 0 && result.WarningCount >= 0 &&
                result.FailingCount + result.WarningCount <= result.AttributeCount,
            "failing and warning counts within the attributes");
    Require(!ok || result.DeviceNumber == 0, "a successful read names its device");
    for (int slot = 0; slot < kSmartSlots; ++slot) {
        if (slot < result.AttributeCount) {
            Require(kStates.count(result.AttrState[slot]) == 1, "a state is one of the five");
        } else {
            Require(result.AttrState[slot].empty() && result.AttrName[slot].empty() &&
                        result.AttrId[slot] == 0 && result.AttrRaw[slot] == 0,
                    "slots past the count are empty");
        }
        Require(result.AttrRaw[slot] >= 0 && result.AttrRaw[slot] < (std::int64_t{1} << 48),
                "a raw value has 48 bits");
    }
    Require(drives.openHandles() == 0, "the drive is closed after the read");
    return 0;
}
