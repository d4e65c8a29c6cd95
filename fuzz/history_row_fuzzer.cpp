// SPDX-License-Identifier: GPL-3.0-or-later
// A drive's stored history rows, as read back from the settings database: any bytes as a full
// row and as a change row either fail cleanly, leaving what was read so far as it was, or read
// as attributes that encode back to rows that read the same.

#include "fuzz_check.h"
#include "settings/history_codec.h"

#include <cstdint>
#include <string_view>
#include <vector>

using namespace tovalin;
using tovalin::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view row(reinterpret_cast<const char*>(data), size);

    std::vector<AttributeSample> full;
    try {
        ApplyRow(row, true, full);
    } catch (const HistoryDataError&) {
        Require(full.empty(), "a damaged full row leaves the state as it was");
        return 0;
    }
    std::vector<AttributeSample> again;
    ApplyRow(EncodeFullRow(full), true, again);
    Require(again == full, "a full row encodes back to the same attributes");

    // The same bytes as the changes to what the full row read.
    std::vector<AttributeSample> changed = full;
    try {
        ApplyRow(row, false, changed);
    } catch (const HistoryDataError&) {
        Require(changed == full, "a damaged change row leaves the state as it was");
        return 0;
    }
    Require(SameAttributes(full, changed), "a change row keeps the drive's attributes");
    std::vector<AttributeSample> rebuilt = full;
    ApplyRow(EncodeChangeRow(full, changed), false, rebuilt);
    Require(rebuilt == changed, "a change row encodes back to the same change");
    return 0;
}
