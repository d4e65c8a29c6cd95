// SPDX-License-Identifier: GPL-3.0-or-later
// Start at log-in through an XDG autostart entry, on real files.

#include "platform/linux/xdg_autostart.h"
#include "settings/run_at_login.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace tovalin {
namespace {

using testing::ReadFileBytes;
using testing::TempFolder;

TEST(DesktopExecArgument, QuotesAndEscapesByTheDesktopEntryRules)
{
    // Two layers of escaping meet here. Quoting puts a backslash before a double quote, dollar,
    // backtick or backslash, and the string rules of the file then double each backslash. So $
    // becomes \\$ and one backslash becomes four. A percent sign starts a field code, so it is
    // doubled instead.
    const std::pair<std::string, std::string> cases[] = {
        {"/usr/bin/tovalin", R"("/usr/bin/tovalin")"},
        {"/opt/my apps/tovalin", R"("/opt/my apps/tovalin")"},
        {"/opt/100%/tovalin", R"("/opt/100%%/tovalin")"},
        {"/opt/$HOME/x", R"("/opt/\\$HOME/x")"},
        {"/opt/a\"b/x", R"("/opt/a\\"b/x")"},
        {"/opt/a\\b/x", R"("/opt/a\\\\b/x")"},
        {"/opt/`x`", R"("/opt/\\`x\\`")"},
    };
    for (const auto& [path, exec] : cases) {
        EXPECT_EQ(DesktopExecArgument(path), exec) << path;
    }
}

TEST(XdgAutostart, WriteReadAndRemoveOnlyItsOwnFile)
{
    TempFolder config;
    XdgAutostartEntry entry(config.path(), "/opt/my apps/tovalin");
    EXPECT_FALSE(ReadWWS(entry));
    RunWWS(entry, 1);
    ASSERT_TRUE(ReadWWS(entry));
    const std::string text = ReadFileBytes(config / "autostart/tovalin.desktop");
    EXPECT_TRUE(text.starts_with("[Desktop Entry]\n")) << text;
    // The line breaks on both sides make this match a whole line, so nothing may follow the
    // closing quote.
    EXPECT_NE(text.find("\nExec=\"/opt/my apps/tovalin\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
    // The icon the package installs, so the session's start-up list shows it.
    EXPECT_NE(text.find("\nIcon=org.tovalin.Tovalin\n"), std::string::npos) << text;

    // Same config folder, other program path: both objects stand for the one file
    // autostart/tovalin.desktop.
    XdgAutostartEntry moved(config.path(), "/usr/local/bin/tovalin");
    RunWWS(moved, 1); // writing replaces the entry
    EXPECT_NE(
        ReadFileBytes(config / "autostart/tovalin.desktop").find("Exec=\"/usr/local/bin/tovalin\""),
        std::string::npos);

    testing::WriteFileBytes(config / "autostart/other.desktop", "[Desktop Entry]\n");
    // The file now holds the path of "moved", yet "entry" still removes it: removal does not
    // depend on the Exec line.
    RunWWS(entry, 0);
    EXPECT_FALSE(ReadWWS(entry));
    EXPECT_TRUE(std::filesystem::exists(config / "autostart/other.desktop"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(config / "autostart"), {}), 1);
    RunWWS(entry, 7); // any flag but 1 removes; removing nothing is fine
    EXPECT_FALSE(ReadWWS(entry));
}

TEST(XdgAutostart, UnusableFolderChangesNothingAndSaysNothing)
{
    TempFolder config;
    // A plain file at this name makes it impossible to create the folder or anything in it.
    testing::WriteFileBytes(config / "autostart", "a file where the folder should be");
    XdgAutostartEntry entry(config.path(), "/usr/bin/tovalin");
    EXPECT_NO_THROW(RunWWS(entry, 1));
    EXPECT_FALSE(ReadWWS(entry));
    EXPECT_NO_THROW(RunWWS(entry, 0));
    EXPECT_EQ(ReadFileBytes(config / "autostart"), "a file where the folder should be");

    TempFolder fresh; // no autostart folder yet: it is made
    // The config folder is missing too, so two levels have to be made.
    XdgAutostartEntry first(fresh / "config", "/usr/bin/tovalin");
    RunWWS(first, 1);
    EXPECT_TRUE(ReadWWS(first));
}

} // namespace
} // namespace tovalin
