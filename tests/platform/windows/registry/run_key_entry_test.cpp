// SPDX-License-Identifier: GPL-3.0-or-later
// The run-list entry in the registry of a private Wine prefix.

#include "platform/windows/registry/registry_key.h"
#include "platform/windows/registry/run_key_entry.h"

#include <gtest/gtest.h>
#include <optional>

namespace tovalin {
namespace {

// The text of a value in the run list, when it is a REG_SZ.
std::optional<std::wstring> runListText(const wchar_t* name)
{
    // Only opened, never created, so looking cannot bring a missing run list into being.
    RegistryKey key;
    if (key.open(HKEY_CURRENT_USER, RunKeyEntry::kRunKey, KEY_QUERY_VALUE) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    wchar_t text[512] = {};
    DWORD type = 0;
    // One character is held back: of the 1024 zeroed bytes 1022 are offered, so the text ends in a
    // null even if the stored value has none. A longer value makes the query fail and reads as no
    // text.
    DWORD size = sizeof text - sizeof(wchar_t);
    if (::RegQueryValueExW(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ) {
        return std::nullopt;
    }
    return std::wstring(text);
}

// Gives each test a run list that holds just one entry, of another program, so that a removal
// which takes too much can be noticed.
class RunList : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, RunKeyEntry::kRunKey);
        RegistryKey key;
        // The key has to be made here, since RunKeyEntry does not create a missing run list.
        ASSERT_EQ(key.create(HKEY_CURRENT_USER, RunKeyEntry::kRunKey, KEY_SET_VALUE),
                  ERROR_SUCCESS);
        const std::wstring other = L"C:\\Other\\other.exe";
        ASSERT_EQ(::RegSetValueExW(key.get(), L"Other", 0, REG_SZ,
                                   reinterpret_cast<const BYTE*>(other.c_str()),
                                   static_cast<DWORD>((other.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
};

TEST_F(RunList, TheEntryIsWrittenAsTextFoundAndRemovedAlone)
{
    // The space makes the quotes around the command matter, and the Cyrillic letter would be lost
    // if the path went through an 8-bit code page.
    const std::wstring program = L"C:\\Program Files\\Tovalin \u0416\\tovalin.exe";
    RunKeyEntry entry(RunKeyCommand(program));
    EXPECT_FALSE(entry.exists());
    entry.remove(); // nothing there: nothing happens
    entry.write();
    EXPECT_TRUE(entry.exists());
    EXPECT_EQ(runListText(L"Tovalin"), L'"' + program + L'"');
    entry.write(); // again: still the one value
    EXPECT_EQ(runListText(L"Tovalin"), L'"' + program + L'"');
    entry.remove();
    EXPECT_FALSE(entry.exists());
    EXPECT_EQ(runListText(L"Tovalin"), std::nullopt);
    EXPECT_EQ(runListText(L"Other"), L"C:\\Other\\other.exe") << "another program's entry stays";
}

TEST_F(RunList, AMissingRunListIsNeverMade)
{
    // Takes away the key that SetUp made; the assertion also proves it was there to delete.
    ASSERT_EQ(::RegDeleteTreeW(HKEY_CURRENT_USER, RunKeyEntry::kRunKey), ERROR_SUCCESS);
    RunKeyEntry entry(RunKeyCommand(L"C:\\Tovalin\\tovalin.exe"));
    entry.write();
    EXPECT_FALSE(entry.exists());
    RegistryKey key;
    // Asked of the registry directly, because exists() is false both for a missing entry and for a
    // missing key.
    EXPECT_EQ(key.open(HKEY_CURRENT_USER, RunKeyEntry::kRunKey, KEY_QUERY_VALUE),
              ERROR_FILE_NOT_FOUND);
}

TEST(RunningProgram, IsThisTestProgramByItsFullPath)
{
    const std::wstring path = RunningProgramPath();
    // Guards the substr below, which throws when the path is empty.
    ASSERT_GT(path.size(), 3u);
    EXPECT_EQ(path.substr(1, 2), L":\\") << "a drive letter, then the root";
    EXPECT_TRUE(path.ends_with(L"\\windows_registry_tests.exe"));
}

} // namespace
} // namespace tovalin
