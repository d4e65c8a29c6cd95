// SPDX-License-Identifier: GPL-3.0-or-later
// Every recorded real drive, read through the replaying fake and compared field by field
// and slot by slot with its independent decoding.

#include "drive/smart_reader.h"
#include "support/fake_drive_io.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>

namespace tovalin {
namespace {

namespace fs = std::filesystem;

// Directory iteration has no defined order, so the sort keeps the order of the test cases the same
// on every machine. The function also runs while the parameterized tests are being registered,
// outside any test body. Plain files beside the drive folders are ignored.
std::vector<std::string> corpusDrives()
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::path(TOVALIN_FIXTURES) / "ata")) {
        if (entry.is_directory()) {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The decodings write texts as UTF-8; the record holds the drive's single-byte text.
std::string latin1(const std::string& utf8)
{
    // Handles only U+0080 to U+00FF, whose two-byte forms begin with C2 or C3. For example é is C3
    // A9: (C3 & 03) << 6 gives C0, A9 & 3F gives 29, and together they make E9.
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // The length check keeps a lead byte at the very end from reading past the string; such a
        // byte is copied as it is.
        if (c >= 0xC0 && i + 1 < utf8.size()) {
            out += static_cast<char>(((c & 0x03) << 6) | (utf8[++i] & 0x3F));
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Drives whose attribute 5 packs other data above its low 16 bits: read as the count those
// bits hold, it is below the 501 reallocated sectors that warn, while the whole raw value
// (as the independent decoding reads it) is above.
const std::set<std::string> kPackedReallocatedSlots = {
    "FUJITSU_MHY2120BH--0084000D",    "FUJITSU_MHY2120BH--0085000B", "FUJITSU_MHY2250BH--0085000B",
    "FUJITSU_MHZ2160BH_G1--0084000A", "Hitachi_HDS721010CLA632",     "IBM_IC25N020ATCS04-0",
};

class CorpusDrive : public ::testing::TestWithParam<std::string> {};

TEST_P(CorpusDrive, ReadMatchesIndependentDecoding)
{
    const fs::path folder = fs::path(TOVALIN_FIXTURES) / "ata" / GetParam();
    std::ifstream file(folder / "expected.json");
    // A missing or malformed expected.json makes the parse throw, which fails this drive's case
    // before anything is read.
    const nlohmann::json expected = nlohmann::json::parse(file);

    FakeDriveIo io(folder);
    TSmartResult r;
    std::string errorText;
    ASSERT_TRUE(ReadSmartResult(io, 0, r, errorText)) << errorText;
    // Checked apart from the return value, because a read can succeed and still leave the text of
    // an earlier failed step.
    EXPECT_EQ(errorText, "");

    EXPECT_EQ(r.DeviceNumber, 0);
    // The parsed object is const, so looking up a key cannot add it: each key used here has to be
    // present in every expected.json.
    EXPECT_EQ(r.ModelNumber, latin1(expected["model"]));
    EXPECT_EQ(r.SerialNumber, latin1(expected["serial"]));
    EXPECT_EQ(r.FirmwareRev, latin1(expected["firmware"]));
    EXPECT_EQ(r.TotalBytes, expected["total_bytes"].get<std::int64_t>());
    EXPECT_EQ(r.Temperature, expected["temperature"]);
    EXPECT_EQ(r.TemperatureLow, expected["temperature_low"]);
    EXPECT_EQ(r.TemperatureHigh, expected["temperature_high"]);
    EXPECT_EQ(r.HoursRunning, expected["hours"]);
    EXPECT_EQ(r.PowerCycles, expected["power_cycles"]);
    EXPECT_EQ(r.ReallocatedSectors, expected["reallocated"]);
    EXPECT_EQ(r.FailingCount, expected["failing_count"]);
    const bool packed = kPackedReallocatedSlots.contains(GetParam());
    // The independent decoding counts attribute 5 of a packed drive as a warning and the reader
    // does not, so the expected count drops by one for these drives.
    EXPECT_EQ(r.WarningCount, expected["warning_count"].get<int>() - (packed ? 1 : 0));
    // Has to stop the test on a mismatch, as does the size check below, because the loop uses this
    // count to index the JSON array.
    ASSERT_EQ(r.AttributeCount, expected["attribute_count"]);

    const auto& attributes = expected["attributes"];
    ASSERT_EQ(attributes.size(), static_cast<std::size_t>(r.AttributeCount));
    for (int slot = 0; slot < r.AttributeCount; ++slot) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        const auto& a = attributes[slot];
        EXPECT_EQ(r.AttrId[slot], a["id"]);
        EXPECT_EQ(r.AttrName[slot], a["name"]);
        EXPECT_EQ(r.AttrPreFailure[slot], a["prefailure"]);
        EXPECT_EQ(r.AttrEventCount[slot], a["event_count"]);
        EXPECT_EQ(r.AttrErrorRate[slot], a["error_rate"]);
        EXPECT_EQ(r.AttrCurrent[slot], a["current"]);
        EXPECT_EQ(r.AttrWorst[slot], a["worst"]);
        EXPECT_EQ(r.AttrThreshold[slot], a["threshold"]);
        EXPECT_EQ(r.AttrRaw[slot], a["raw"].get<std::int64_t>());
        // Both sides are pinned here: the decoding must still say Warning, so a drive that no
        // longer needs its exception is noticed. The raw value was already compared in full above,
        // and only the state may differ.
        if (packed && a["id"] == 5) {
            EXPECT_EQ(a["state"], "Warning");
            EXPECT_EQ(r.AttrState[slot], "OK");
        } else {
            EXPECT_EQ(r.AttrState[slot], a["state"]);
        }
    }
    // Slots past the attribute count must read as blank, so code that walks all kSmartSlots finds
    // no leftovers.
    for (int slot = r.AttributeCount; slot < kSmartSlots; ++slot) {
        SCOPED_TRACE("empty slot " + std::to_string(slot));
        EXPECT_EQ(r.AttrId[slot], 0);
        EXPECT_EQ(r.AttrName[slot], "");
        EXPECT_EQ(r.AttrRaw[slot], 0);
        EXPECT_EQ(r.AttrState[slot], "");
        EXPECT_FALSE(r.AttrPreFailure[slot]);
    }
}

INSTANTIATE_TEST_SUITE_P(RealDrives, CorpusDrive, ::testing::ValuesIn(corpusDrives()),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in a case
                             // name, so IBM_IC25N020ATCS04-0 becomes IBM_IC25N020ATCS04_0. Names
                             // must also stay unique: two folders that differ only in punctuation
                             // would clash.
                             std::string name = info.param;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) {
                                     c = '_';
                                 }
                             }
                             return name;
                         });

// The cases above come from whatever folders exist, so a lost folder would simply mean fewer
// tests. This fixed count makes that a failure, and it has to change whenever a drive is added or
// removed.
TEST(Corpus, HoldsAllThirtyTwoDrives)
{
    EXPECT_EQ(corpusDrives().size(), 32u);
}

} // namespace
} // namespace tovalin
