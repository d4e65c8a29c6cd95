// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings_store_contract.h"

#include "settings/settings_layout.h"

#include <climits>

namespace tovalin::testing {
namespace {

// The message of the SettingsError that `read` throws, or "no error".
template <typename Read> std::string errorOf(Read read)
{
    try {
        read();
    } catch (const SettingsError& e) {
        return e.what();
    }
    return "no error";
}

// The first handle goes at the end of the inner block, so what the second one reads must have
// reached the store itself. The reading half spells keys and values in other letter case
// ("rtimer", "wdc wd5000aaks-00tma0"), so a store must match names without regard to case.
TEST_P(SettingsStoreContract, LayoutRoundTripsThroughSeparateHandles)
{
    {
        auto store = open();
        ASSERT_TRUE(store->OpenKey(layout::SettingsKey, true));
        store->WriteInteger(layout::RTimer, 600000);
        store->WriteBool(layout::UsePassword, true);
        store->WriteString(layout::SMTPServer, "mail.example.org");
        store->WriteString(layout::Subject, "");
        // The drive key made next has this same name: values and sub-keys are separate sets, and
        // neither may hide or replace the other.
        store->WriteInteger("WDC WD5000AAKS-00TMA0", -16776961); // a colour value
        ASSERT_TRUE(store->OpenKey(layout::DriveKey("WDC WD5000AAKS-00TMA0"), true));
        store->WriteString("Start/Stop Count", "Send mail");
        store->WriteString(layout::TemperatureAction, "Shutdown Computer");
        store->WriteInteger(layout::TemperatureLimit, 45);
        // These bytes are not valid UTF-8. Name and text must come back byte for byte, so a store
        // may not convert or reject them.
        store->WriteString("D\xe9j\xe0 vu", "\xe9t\xe9 \xff");
    }
    auto store = open(); // as the next use, or the next run, would
    ASSERT_TRUE(
        store->OpenKey(KeyPath::parse("\\software\\QUAREN CORPORATION\\tovalin\\mon"), false));
    EXPECT_EQ(store->ReadInteger("rtimer"), 600000);
    EXPECT_TRUE(store->ReadBool(layout::UsePassword));
    EXPECT_EQ(store->ReadString(layout::SMTPServer), "mail.example.org");
    EXPECT_TRUE(store->ValueExists(layout::Subject)) << "an empty text is still a value";
    EXPECT_EQ(store->ReadString(layout::Subject), "");
    EXPECT_EQ(store->ReadInteger("WDC WD5000AAKS-00TMA0"), -16776961);
    EXPECT_TRUE(store->KeyExists("wdc wd5000aaks-00tma0"));
    EXPECT_TRUE(store->ValueExists("WDC WD5000AAKS-00TMA0")) << "a key and a value of one name";
    EXPECT_FALSE(store->ValueExists(layout::TemperatureLimit)) << "that is the drive key's";
    // A path built with false is looked up from the key that is open now, here the settings key,
    // and not from the root.
    ASSERT_TRUE(store->OpenKey(KeyPath({"WDC WD5000AAKS-00TMA0"}, false), false));
    EXPECT_EQ(store->ReadString("start/stop count"), "Send mail");
    EXPECT_EQ(store->ReadString(layout::TemperatureAction), "Shutdown Computer");
    EXPECT_EQ(store->ReadInteger(layout::TemperatureLimit), 45);
    EXPECT_EQ(store->ReadString("D\xe9j\xe0 vu"), "\xe9t\xe9 \xff");
    // A missing text reads as empty without an error, so only ValueExists tells it from a stored
    // empty text such as Subject above.
    EXPECT_EQ(store->ReadString("not there"), "");
    EXPECT_FALSE(store->ValueExists("not there"));
    EXPECT_FALSE(store->OpenKey(KeyPath::parse("\\SOFTWARE\\Other"), false));
}

TEST_P(SettingsStoreContract, IntegersKeepAllTheir32Bits)
{
    // The ends of the range and the values around 0 show a lost sign or width: 65535 would come
    // back as -1 through a signed 16-bit step, and -16776961 is 0xFF0000FF, with the top bit set.
    const std::int32_t numbers[] = {INT32_MIN, -16776961, -1, 0, 1, 65535, INT32_MAX};
    for (const std::int32_t number : numbers) {
        SCOPED_TRACE(number);
        {
            auto store = open();
            ASSERT_TRUE(store->OpenKey(layout::SettingsKey, true));
            store->WriteInteger(layout::RTimer, number);
        }
        auto store = open();
        ASSERT_TRUE(store->OpenKey(layout::SettingsKey, false));
        EXPECT_EQ(store->ReadInteger(layout::RTimer), number);
        EXPECT_EQ(store->ReadBool(layout::RTimer), number != 0) << "on when not 0";
    }
    auto store = open();
    ASSERT_TRUE(store->OpenKey(layout::SettingsKey, false));
    // A flag is kept as a plain integer. Writing true first means that the second pass must
    // replace a stored 1 with 0.
    for (const bool flag : {true, false}) {
        store->WriteBool(layout::AutoRun, flag);
        EXPECT_EQ(store->ReadInteger(layout::AutoRun), flag ? 1 : 0);
    }
}

TEST_P(SettingsStoreContract, WrongTypesAndMissingValuesAreErrorsThatNameThem)
{
    auto store = open();
    ASSERT_TRUE(store->OpenKey(layout::DriveKey("ST3500"), true));
    // The text "45" looks like a number, yet ReadInteger must throw and not convert it. The
    // message has to name both the value and its key, so that a user can find the entry.
    store->WriteString(layout::TemperatureLimit, "45");
    store->WriteInteger("Spin Up Time", 3);
    const std::string wrongType = errorOf([&] { store->ReadInteger(layout::TemperatureLimit); });
    EXPECT_NE(wrongType.find("\"Temperature\""), std::string::npos) << wrongType;
    EXPECT_NE(wrongType.find("Tovalin\\Mon\\ST3500"), std::string::npos) << wrongType;
    // Unlike ReadString, ReadBool has no neutral answer for a missing value, so it throws.
    const std::string missing = errorOf([&] { store->ReadBool("CreateReg"); });
    EXPECT_NE(missing.find("does not exist"), std::string::npos) << missing;
    EXPECT_NE(missing.find("\"CreateReg\""), std::string::npos) << missing;
    // The type check works in the other direction too: an integer read as text is an error, not
    // "3" and not an empty text.
    EXPECT_NE(errorOf([&] { store->ReadString("Spin Up Time"); }), "no error");
    EXPECT_EQ(store->ReadString(layout::TemperatureLimit), "45") << "nothing repairs the value";
}

TEST_P(SettingsStoreContract, AWriteReplacesTheValueAndItsType)
{
    auto store = open();
    ASSERT_TRUE(store->OpenKey(layout::DriveKey("ST3500"), true));
    store->WriteString(layout::TemperatureLimit, "45");
    store->WriteInteger(layout::TemperatureLimit, 50);
    EXPECT_EQ(store->ReadInteger(layout::TemperatureLimit), 50);
    store->WriteString(layout::TemperatureLimit, "55");
    EXPECT_EQ(store->ReadString(layout::TemperatureLimit), "55");
    // The integer 50 from before must be gone. A store that kept one entry per type would still
    // find it here.
    EXPECT_NE(errorOf([&] { store->ReadInteger(layout::TemperatureLimit); }), "no error");
}

TEST_P(SettingsStoreContract, BackslashInAModelTextStaysOneKey)
{
    auto store = open();
    ASSERT_TRUE(store->OpenKey(layout::DriveKey("Maker\\Model 100%"), true));
    store->WriteInteger(layout::TemperatureLimit, 50);
    ASSERT_TRUE(store->OpenKey(layout::SettingsKey, false));
    EXPECT_TRUE(store->KeyExists("Maker\\Model 100%"));
    EXPECT_FALSE(store->KeyExists("Maker")) << "no nested key";
    // A store that escapes names might keep this key as "Maker%5CModel 100%25". Asking for that
    // spelling must still miss, which means that the percent sign has to be escaped as well as the
    // backslash.
    EXPECT_FALSE(store->KeyExists("Maker%5CModel 100%25")) << "no two names share a key";
    ASSERT_TRUE(store->OpenKey(layout::DriveKey("Maker\\Model 100%"), false));
    EXPECT_EQ(store->ReadInteger(layout::TemperatureLimit), 50);
}

TEST_P(SettingsStoreContract, DeleteKeyTakesItsValuesAndSubKeysButNoNeighbour)
{
    auto store = open();
    // "WDC" is the beginning of both other names, so a delete that matched by bare prefix would
    // take "WDC 2" and "WDC\X" along with it.
    for (const char* model : {"WDC", "WDC 2", "WDC\\X"}) {
        ASSERT_TRUE(store->OpenKey(layout::DriveKey(model), true));
        store->WriteString("Power On Count", "Show message");
    }
    ASSERT_TRUE(store->OpenKey(layout::DriveKey("WDC"), false));
    store->CreateKey("inner");
    ASSERT_TRUE(store->OpenKey(KeyPath({"inner"}, false), false));
    store->WriteInteger("x", 1);
    // DeleteKey takes a name below the open key, so the parent has to be opened first.
    ASSERT_TRUE(store->OpenKey(layout::SettingsKey, false));
    store->DeleteKey("wdc");
    EXPECT_FALSE(store->KeyExists("WDC"));
    EXPECT_FALSE(store->OpenKey(layout::DriveKey("WDC").child("inner"), false));
    for (const char* model : {"WDC 2", "WDC\\X"}) {
        ASSERT_TRUE(store->OpenKey(layout::DriveKey(model), false)) << model;
        EXPECT_EQ(store->ReadString("Power On Count"), "Show message");
    }
    // The open key is still that of "WDC\X", the last one in the loop, so its value is the one
    // deleted.
    store->DeleteValue("Power On Count");
    EXPECT_FALSE(store->ValueExists("Power On Count"));
    store->DeleteValue("Power On Count"); // nothing there: nothing happens
    // "WDC" held this value before the delete. Finding it now would mean that its rows or entries
    // had outlived their key.
    ASSERT_TRUE(store->OpenKey(layout::DriveKey("WDC"), true));
    EXPECT_FALSE(store->ValueExists("Power On Count")) << "a key made again starts empty";
    ASSERT_TRUE(store->OpenKey(layout::SettingsKey, false));
    store->DeleteKey("never made"); // nothing there: nothing happens
}

} // namespace
} // namespace tovalin::testing
