// SPDX-License-Identifier: GPL-3.0-or-later
// Recorded drive files on Windows: read only whole and regular, saved all or none, and no
// temporary left beside them.

#include "platform/recorded/recording_files.h"
#include "support/temp_folder.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

namespace tovalin {
namespace {

using testing::ReadFileBytes;
using testing::TempFolder;
using testing::WriteFileBytes;

// Tests saving and loading recorded drive files through their results: the message each call
// returns and what the folder holds afterwards. SaveFilesTogether gets views of strings owned by
// the test, made by BytesOf, and answers with an empty text on success. Names lists the folder, so
// a leftover temporary or a half-done save shows as a wrong list. LoadExactFile gives either the
// bytes or a problem.
std::span<const std::uint8_t> BytesOf(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Sorted because a directory iterator promises no order, while the tests compare whole lists.
std::vector<std::string> Names(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(WindowsRecordingFiles, SaveReplacesEveryFileAndLeavesNoTemporary)
{
    TempFolder temp;
    const auto folder = temp / "drive";
    std::filesystem::create_directory(folder);
    WriteFileBytes(folder / "identify.bin", "old identify");
    // Named strings and not temporaries, since the spans passed on only point into them. Only
    // identify.bin exists beforehand, so one save both replaces a file and makes a new one.
    const std::string identify = "new identify", smart = "new smart";
    EXPECT_EQ(SaveFilesTogether(
                  {{"identify.bin", BytesOf(identify)}, {"smart.bin", BytesOf(smart)}}, folder),
              "");
    EXPECT_EQ(ReadFileBytes(folder / "identify.bin"), identify);
    EXPECT_EQ(ReadFileBytes(folder / "smart.bin"), smart);
    EXPECT_EQ(Names(folder), (std::vector<std::string>{"identify.bin", "smart.bin"}));
}

TEST(WindowsRecordingFiles, AFileNeverReadSavesNothing)
{
    TempFolder temp;
    const std::string identify = "identify";
    // The file that does have bytes comes first in the list, so a save that wrote as it went would
    // leave identify.bin behind.
    EXPECT_EQ(SaveFilesTogether({{"identify.bin", BytesOf(identify)}, {"smart.bin", std::nullopt}},
                                temp.path()),
              "smart.bin was not read from the drive");
    EXPECT_TRUE(Names(temp.path()).empty());
}

TEST(WindowsRecordingFiles, LoadsOnlyWholeRegularFiles)
{
    TempFolder temp;
    WriteFileBytes(temp / "short.bin", std::string(100, 'x'));
    WriteFileBytes(temp / "exact.bin", std::string(512, 'x'));
    std::filesystem::create_directory(temp / "folder.bin");
    struct Case {
        const char* file;
        std::string problem;
    };
    // The message starts with the bare file name although the call gets a full path. 512 bytes is
    // the one length accepted here, and 100 shows that the real length is reported.
    const Case cases[] = {
        {"exact.bin", ""},
        {"short.bin", "short.bin holds 100 bytes, not one sector"},
        {"missing.bin", "missing.bin is missing"},
        {"folder.bin", "folder.bin is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const RecordedFileBytes loaded = LoadExactFile(temp / c.file, 512, "one sector");
        EXPECT_EQ(loaded.problem, c.problem);
        // Bytes are present exactly when the problem is empty, so a short file does not hand out
        // the part it has.
        EXPECT_EQ(loaded.bytes.has_value(), c.problem.empty());
    }
}

} // namespace
} // namespace tovalin
