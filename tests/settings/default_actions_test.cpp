// SPDX-License-Identifier: GPL-3.0-or-later
// CreateReg against a real settings file, with drives read from recorded sectors.

#include "drive/smart_reader.h"
#include "settings/default_actions.h"
#include "settings/settings_layout.h"
#include "settings/sqlite_connection.h"
#include "settings/sqlite_settings.h"
#include "support/fake_drive_io.h"
#include "support/sector_builder.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <map>

namespace tovalin {
namespace {

using testing::SectorBuilder;

// Every value of a drive key, as "name=text" or "name=#number".
std::map<std::string, std::string> valuesOf(const std::filesystem::path& file,
                                            const std::string& model)
{
    // Reads the stored rows over a connection of its own, so the checks do not depend on how
    // SqliteSettings reads them back.
    SqliteConnection db(file.string());
    auto query = db.prepare("SELECT name, type, data FROM key_values WHERE key = ?1");
    // The key path is spelled out here instead of taken from the layout header, so a changed
    // layout shows up as missing values.
    query.bind(1, "\\SOFTWARE\\Quaren corporation\\Tovalin\\Mon\\" + model);
    std::map<std::string, std::string> values;
    // A key without rows gives an empty map, the same as a key that does not exist.
    while (query.step()) {
        values[query.textColumn(0)] =
            (query.textColumn(1) == "REG_DWORD" ? "#" : "") + query.textColumn(2);
    }
    return values;
}

class DefaultActions : public ::testing::Test {
protected:
    // The two drives share no attribute, so a stored name tells which drive's list it came from.
    // Drive 0 has 170 and 171 to get two attributes with the same name, and 194 to get one without
    // a default action.
    void SetUp() override
    {
        SectorBuilder first;
        first.model("FIRST DRIVE").add({1}).add({194, false}).add({9, false}).add({170}).add({171});
        SectorBuilder second;
        second.model("SECOND DRIVE").add({5}).add({12, false});
        m_drives.drive(0).devices[0] =
            RecordedSectors::fromBytes(first.identify(), first.attributes(), first.thresholds());
        m_drives.drive(1).devices[0] =
            RecordedSectors::fromBytes(second.identify(), second.attributes(), second.thresholds());
    }

    void createReg(const std::vector<ListedDrive>& rows)
    {
        // The return value and error text of the read are dropped, so after a failed read
        // CreateReg gets whatever ReadSmartResult left in the result. The drive number is noted
        // either way, which lets a test count the reads.
        CreateReg(m_settings, rows, [this](int n) {
            TSmartResult result;
            std::string error;
            ReadSmartResult(m_drives, n, result, error);
            m_reads.push_back(n);
            return result;
        });
    }

    // The order of these members matters: the path is built from the folder and the settings from
    // the path. Destruction runs the other way, so the settings go before their folder.
    testing::TempFolder m_folder;
    std::filesystem::path m_file = m_folder / "settings.db";
    SqliteSettings m_settings{m_file};
    FakeDriveIo m_drives;
    std::vector<int> m_reads;
};

TEST_F(DefaultActions, FirstStartGivesEachDriveItsDefaults)
{
    createReg({{"FIRST DRIVE", 0}, {"SECOND DRIVE", 1}});
    // Five attributes give three actions: 170 and 171 fall together under "Unknown", and the
    // temperature (194) gets none. CreateReg = 1 marks the key as done.
    EXPECT_EQ(valuesOf(m_file, "FIRST DRIVE"),
              (std::map<std::string, std::string>{{"Raw Read Error Rate", "Show message"},
                                                  {"Power On Count", "Show message"},
                                                  {"Unknown", "Show message"},
                                                  {"CreateReg", "#1"}}));
    EXPECT_EQ(valuesOf(m_file, "SECOND DRIVE"),
              (std::map<std::string, std::string>{{"Reallocated Sector Count", "Show message"},
                                                  {"Power Cycle Count", "Show message"},
                                                  {"CreateReg", "#1"}}));
}

TEST_F(DefaultActions, MarkedKeyIsLeftAloneAndStoredActionsAreNeverReplaced)
{
    createReg({{"FIRST DRIVE", 0}});
    {
        auto store = m_settings.open();
        ASSERT_TRUE(store->OpenKey(layout::DriveKey("FIRST DRIVE"), false));
        // The deleted value is the probe: if the second run handed out defaults again, "Unknown"
        // would come back.
        store->DeleteValue("Unknown");
        store->WriteString("Power On Count", "Send mail");
        // The temperature pair lies under names of its own, "Temperature Celcius" for the action
        // and "Temperature" for the limit. Both must outlive the run that fills in defaults.
        store->WriteString(layout::TemperatureAction, "Reboot Computer");
        store->WriteInteger(layout::TemperatureLimit, 50);
    }
    createReg({{"FIRST DRIVE", 0}});
    auto values = valuesOf(m_file, "FIRST DRIVE");
    EXPECT_EQ(values.count("Unknown"), 0u) << "CreateReg = 1: never given defaults again";
    EXPECT_EQ(values["Power On Count"], "Send mail");

    // Without the mark (set to 0 by hand here): the missing actions come back, the stored ones
    // stay.
    {
        auto store = m_settings.open();
        store->OpenKey(layout::DriveKey("FIRST DRIVE"), false);
        store->WriteInteger(layout::CreateRegDone, 0);
    }
    createReg({{"FIRST DRIVE", 0}});
    // Only "Unknown" was missing, so it alone gets the default. The mark is back at 1, and the
    // next start will skip this key.
    values = valuesOf(m_file, "FIRST DRIVE");
    EXPECT_EQ(values["Power On Count"], "Send mail");
    EXPECT_EQ(values["Unknown"], "Show message");
    EXPECT_EQ(values["Temperature Celcius"], "Reboot Computer");
    EXPECT_EQ(values["Temperature"], "#50");
    EXPECT_EQ(values["CreateReg"], "#1");
}

TEST_F(DefaultActions, KeyRecreatedByApplyKeepsItsActionsAcrossARestart)
{
    createReg({{"FIRST DRIVE", 0}});
    {
        // Unwatched and watched again through "Apply", then actions chosen on the settings
        // page: the key comes back without its mark.
        auto store = m_settings.open();
        ASSERT_TRUE(store->OpenKey(layout::SettingsKey, false));
        // Deleting the key takes its values along, the mark included, so the new key looks like
        // one that never had defaults.
        store->DeleteKey("FIRST DRIVE");
        store->CreateKey("FIRST DRIVE");
        ASSERT_TRUE(store->OpenKey(layout::DriveKey("FIRST DRIVE"), false));
        store->WriteString("Raw Read Error Rate", "Shutdown Computer");
        store->WriteString("Unknown", "Never show message");
    }
    createReg({{"FIRST DRIVE", 0}}); // the next start
    // Two of the three actions were chosen by hand and stay; only "Power On Count" was missing and
    // is filled in.
    EXPECT_EQ(valuesOf(m_file, "FIRST DRIVE"),
              (std::map<std::string, std::string>{{"Raw Read Error Rate", "Shutdown Computer"},
                                                  {"Power On Count", "Show message"},
                                                  {"Unknown", "Never show message"},
                                                  {"CreateReg", "#1"}}));
}

TEST_F(DefaultActions, SameModelSharesOneKeyWithTheFirstDrivesActions)
{
    // The second row carries drive 0's model name but drive number 1, whose attributes differ.
    // That shows which list went into the shared key.
    createReg({{"FIRST DRIVE", 0}, {"FIRST DRIVE", 1}});
    const auto values = valuesOf(m_file, "FIRST DRIVE");
    EXPECT_EQ(values.count("Raw Read Error Rate"), 1u);
    EXPECT_EQ(values.count("Reallocated Sector Count"), 0u) << "drive 1's list is never written";
    EXPECT_EQ(m_reads, (std::vector<int>{0, 1})); // each row once
}

TEST_F(DefaultActions, FailedReadGetsKeyAndMarkOnly)
{
    // Opening drive 1 fails with EACCES, so there is no attribute list to take defaults from.
    m_drives.failStep(1, DriveStep::Open, -1, {EACCES});
    createReg({{"SECOND DRIVE", 1}});
    // The mark is set even so. As a marked key is left alone, a later start with a readable drive
    // adds no defaults here.
    EXPECT_EQ(valuesOf(m_file, "SECOND DRIVE"),
              (std::map<std::string, std::string>{{"CreateReg", "#1"}}));
}

TEST_F(DefaultActions, NoListedDriveWritesNothingAndWrongTypedMarkIsAnError)
{
    createReg({});
    EXPECT_TRUE(valuesOf(m_file, "FIRST DRIVE").empty());
    {
        auto store = m_settings.open();
        // The key does not exist yet, as the empty list wrote nothing; hence true here, where the
        // opens of existing keys pass false.
        store->OpenKey(layout::DriveKey("FIRST DRIVE"), true);
        store->WriteString(layout::CreateRegDone, "yes");
    }
    // A mark stored as text is not taken for "no mark": the call throws instead of handing out
    // defaults.
    EXPECT_THROW(createReg({{"FIRST DRIVE", 0}}), SettingsError);
}

} // namespace
} // namespace tovalin
