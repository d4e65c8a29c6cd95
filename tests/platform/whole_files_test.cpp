// SPDX-License-Identifier: GPL-3.0-or-later
// Whole files: a replacement is all or nothing and keeps the old file's rights, and a file that
// must be regular is refused without waiting when something else stands in its place.

#include "platform/linux/file_replacement.h"
#include "platform/linux/regular_file.h"
#include "support/temp_folder.h"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>

namespace tovalin {
namespace {

using testing::ReadFileBytes;
using testing::TempFolder;
using testing::WriteFileBytes;

// Tests the Linux file helpers from the outside: each case sets up a temporary folder, makes the
// call, then looks at what is left on disk. ReplaceFile is tried as one call and FileReplacement
// as write and commit, and both are judged by the target's contents and by the names in its
// folder, where a leftover temporary shows as an extra entry. OpenRegularFile is tried on every
// kind of thing a name can stand for, and what it opens is then read in two steps through
// ReadToEnd.
std::set<std::string> Entries(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// The mask drops the file type and keeps the permission, set-id and sticky bits: a regular file's
// 0100640 becomes 0640. When stat fails, the expectation is recorded, the zeroed struct gives 0
// and the test goes on.
mode_t ModeOf(const std::filesystem::path& file)
{
    struct stat info {};
    EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
    return info.st_mode & 07777;
}

// Files larger than `bytes` cannot be written while it lives: a full disk, even for root, whom
// a folder without write permission would not stop.
class FileSizeLimit {
public:
    // Only the soft limit is lowered. The hard limit stays as it was, because a process without
    // privileges could not raise it again in the destructor.
    explicit FileSizeLimit(rlim_t bytes)
    {
        // By default SIGXFSZ ends the process. Ignored, it lets the write that passes the limit
        // fail with EFBIG, which is the error the test expects.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        const rlimit small{bytes, m_old.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    // The limit and the signal handler belong to the whole process, so a copy would restore them a
    // second time, perhaps while another limit is meant to hold.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

enum class Before { Nothing, File0600, Folder, NoParent, DiskFillsUp };

TEST(ReplaceFile, WholeWithTheRightsKeptOrNothingChanged)
{
    // Longer than the 16 bytes that the disk-full case allows, so that write has to stop part of
    // the way through.
    const std::string kNew(100, 'n');
    struct Case {
        const char* name;
        Before before;
        int error;            // what ReplaceFile reports
        const char* contents; // of the target afterwards; nullptr when it is not a file
        mode_t mode;          // of the target afterwards
    };
    const Case cases[] = {
        {"new file: the caller's rights", Before::Nothing, 0, kNew.c_str(), 0640},
        {"old file: its rights stay", Before::File0600, 0, kNew.c_str(), 0600},
        {"folder at the name", Before::Folder, EISDIR, nullptr, 0},
        {"folder missing", Before::NoParent, ENOENT, nullptr, 0},
        {"disk fills up half-way", Before::DiskFillsUp, EFBIG, "old", 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so the listing at the end shows only what this case made.
        const TempFolder folder;
        auto target = folder / "target";
        if (c.before == Before::File0600 || c.before == Before::DiskFillsUp) {
            WriteFileBytes(target, "old");
            // Sets exactly 0600 whatever the umask gave, and it differs from the 0640 passed to
            // ReplaceFile, so kept rights can be told from new ones.
            std::filesystem::permissions(target, std::filesystem::perms::owner_read |
                                                     std::filesystem::perms::owner_write);
        } else if (c.before == Before::Folder) {
            std::filesystem::create_directory(target);
        } else if (c.before == Before::NoParent) {
            target = folder / "missing" / "target";
        }
        // Declared outside the block so that the limit is lifted before the checks run; reports
        // written to a file would otherwise meet the same limit.
        FileReplaceResult result;
        {
            // The pointer stays empty in the other cases. The old contents are already on disk by
            // now, as the limit would also apply to the helper that writes them.
            const auto limit = c.before == Before::DiskFillsUp ? std::make_unique<FileSizeLimit>(16)
                                                               : std::unique_ptr<FileSizeLimit>();
            result = ReplaceFile(target, kNew, 0640);
        }

        EXPECT_EQ(result.error, c.error);
        if (c.error != 0) {
            // The message has to name the target the caller asked for, not just the temporary.
            EXPECT_NE(result.text.find(target.string()), std::string::npos) << result.text;
        }
        if (c.contents != nullptr) {
            EXPECT_EQ(ReadFileBytes(target), c.contents);
            EXPECT_EQ(ModeOf(target), c.mode);
        }
        // With the parent missing, the outer folder must stay empty: neither the target nor the
        // folder "missing" may be made.
        const std::set<std::string> onlyTarget = c.before == Before::NoParent
                                                     ? std::set<std::string>{}
                                                     : std::set<std::string>{"target"};
        EXPECT_EQ(Entries(folder.path()), onlyTarget) << "a temporary was left behind";
    }
}

TEST(FileReplacement, NothingChangesUntilCommittedAndNoTemporaryOutlivesIt)
{
    const TempFolder folder;
    WriteFileBytes(folder / "a", "old a");
    // The replacement takes an open descriptor of the folder as well as its path, so this
    // descriptor has to outlive both replacements below.
    const UniqueFd into(::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const std::uint8_t bytes[] = {'n', 'e', 'w'};
    {
        FileReplacement a(into.get(), folder.path(), "a", 0644);
        ASSERT_TRUE(a.write(bytes));
        EXPECT_EQ(ReadFileBytes(folder / "a"), "old a");
        EXPECT_EQ(Entries(folder.path()).size(), 2u); // a and its temporary
    } // abandoned, as when a later file of the same save fails
    EXPECT_EQ(ReadFileBytes(folder / "a"), "old a");
    EXPECT_EQ(Entries(folder.path()), std::set<std::string>{"a"});

    {
        FileReplacement a(into.get(), folder.path(), "a", 0644);
        ASSERT_TRUE(a.write(bytes));
        // Committed inside the block, so the destructor runs on a finished replacement and must
        // leave the new contents alone.
        ASSERT_TRUE(a.commit());
    }
    EXPECT_EQ(ReadFileBytes(folder / "a"), "new");
    EXPECT_EQ(Entries(folder.path()), std::set<std::string>{"a"});
}

TEST(OpenRegularFile, RegularFilesOnlyAndNeverWaits)
{
    const TempFolder folder;
    WriteFileBytes(folder / "regular", "abcdef");
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink(folder / "fifo", folder / "link to fifo");
    std::filesystem::create_symlink(folder / "regular", folder / "link to regular");
    std::filesystem::create_symlink(folder / "gone", folder / "dangling link");
    std::filesystem::create_directory(folder / "folder");

    using Refusal = RegularFile::Refusal;
    struct Case {
        const char* name;
        Refusal refusal;
        int error;
    };
    // A FIFO without a writer: opening it in a way that waits would hang this test.
    const Case cases[] = {
        {"regular", Refusal::None, 0},
        {"link to regular", Refusal::None, 0},
        {"fifo", Refusal::NotRegular, 0},
        {"link to fifo", Refusal::NotRegular, 0},
        {"folder", Refusal::Folder, 0},
        {"missing", Refusal::System, ENOENT},
        {"dangling link", Refusal::System, ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's name is also the file name in the folder.
        const RegularFile file = OpenRegularFile(folder / c.name);
        EXPECT_EQ(file.refusal, c.refusal);
        EXPECT_EQ(file.error, c.error);
        EXPECT_EQ(file.fd.valid(), c.refusal == Refusal::None);
        if (file.fd.valid()) {
            // The link gives 6 too, the length of "abcdef" and not that of the link itself.
            EXPECT_EQ(file.size, 6u);
            std::string start;
            // The bound of 4 stops the read at "abcd" and leaves the descriptor's position there.
            // The next call, without a bound, goes on from that point and appends "ef" to what the
            // string already holds.
            ASSERT_TRUE(ReadToEnd(file.fd.get(), start, 4));
            EXPECT_EQ(start, "abcd");
            std::string rest = "kept ";
            ASSERT_TRUE(ReadToEnd(file.fd.get(), rest));
            EXPECT_EQ(rest, "kept ef");
        }
    }
}

} // namespace
} // namespace tovalin
