// Tests of file status and the attribute tests on a real temporary folder: kinds, sizes, times
// and permissions, the trailing-separator and drive rules, null and empty paths, links
// (followed by the status, marked by the attributes) and the failures with their errno.

#include <UT/UT_FileStat.h>

#include "../support/ProcessState.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// Google Test builds a new fixture object for each test, so every test starts from the same
// entries and may change times, permissions or names without disturbing the others. The case
// tables rely on the exact names, contents and modes set up here; a change to one of them must be
// carried into the tables.
class UT_FileStatTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        myFolder.writeFile("plain.txt", "hello");
        // Two bytes of "#!", seven of "/bin/sh" and the newline make the 10 bytes expected both by
        // path and by descriptor.
        myFolder.writeFile("tool", "#!/bin/sh\n", 0755);
        myFolder.writeFile("tool.EXE", "", 0644);
        myFolder.writeFile("Link.LNK", "shortcut");
        myFolder.writeFile("readonly", "r", 0444);
        myFolder.writeFile(".hidden", "");
        myFolder.makeFolder("dir");
        // A folder whose name ends like a shortcut's: being a folder must win over the suffix.
        myFolder.makeFolder("dir.lnk");
        myFolder.makeLink("dir", "toDir");
        myFolder.makeLink("plain.txt", "toFile");
        // The target must stay absent, because the tests also use "missing" as the name of
        // something that is not there.
        myFolder.makeLink("missing", "dangling");
    }

    std::string path(const char* name) const { return myFolder.path(name); }

    /// The status of a path, with the result.
    int stat(const std::string& name, UT_FileStat& status) const
    {
        // Within the fixture this helper's name hides the system call, which the tests therefore
        // reach as ::stat. It takes a string, so the null path cases call UTstatPath directly.
        return UTstatPath(name.c_str(), &status);
    }

    TestFolder myFolder;
};

TEST_F(UT_FileStatTest, KindsSizesAndPermissions)
{
    const struct
    {
        const char* name;
        int32_t kind;
        int64_t size; // -1: not checked (folders)
        int32_t permissions;
    } cases[] = {
        {"plain.txt", UT_FileStat::KIND_REGULAR, 5, 0644},
        {"tool", UT_FileStat::KIND_EXECUTABLE, 10, 0755},
        // The name does not make a program: only the owner's execute bit does.
        {"tool.EXE", UT_FileStat::KIND_REGULAR, 0, 0644},
        {"Link.LNK", UT_FileStat::KIND_SHORTCUT, 8, 0644},
        {"readonly", UT_FileStat::KIND_REGULAR, 1, 0444},
        {"dir", UT_FileStat::KIND_DIRECTORY, -1, 0755},
        {"dir.lnk", UT_FileStat::KIND_DIRECTORY, -1, 0755},
        // Links are followed.
        {"toDir", UT_FileStat::KIND_DIRECTORY, -1, 0755},
        {"toFile", UT_FileStat::KIND_REGULAR, 5, 0644},
    };
    for (const auto& c : cases)
    {
        // A new record for each row, so that values left from the row before cannot satisfy the
        // checks.
        UT_FileStat status;
        ASSERT_EQ(stat(path(c.name), status), 0) << c.name;
        EXPECT_EQ(status.kind, c.kind) << c.name;
        // A folder's size depends on the file system, so those rows carry -1 and skip the
        // comparison.
        if (c.size >= 0)
        {
            EXPECT_EQ(status.size, c.size) << c.name;
        }
        EXPECT_EQ(status.permissions, c.permissions) << c.name;
    }
}

TEST_F(UT_FileStatTest, Times)
{
    // The access time comes first, then the modification time; two different values would show the
    // fields being swapped.
    myFolder.setTimes("plain.txt", 1000000000, 1200000000);
    UT_FileStat status;
    ASSERT_EQ(stat(path("plain.txt"), status), 0);
    EXPECT_EQ(status.accessTime, 1000000000);
    EXPECT_EQ(status.modificationTime, 1200000000);
    EXPECT_GT(status.changeTime, 1200000000); // the status changed just now

    // Times before 1970 read as 0, where the file system can store them.
    myFolder.setTimes("plain.txt", -100, -200);
    struct stat st;
    // The system call tells what was really stored. If the file system could not keep a negative
    // time, st_mtime is not below 0 and the check is skipped.
    ASSERT_EQ(::stat(path("plain.txt").c_str(), &st), 0);
    if (st.st_mtime < 0)
    {
        ASSERT_EQ(stat(path("plain.txt"), status), 0);
        EXPECT_EQ(status.accessTime, 0);
        EXPECT_EQ(status.modificationTime, 0);
    }
}

TEST_F(UT_FileStatTest, TrailingSeparatorsAndDrives)
{
    UT_FileStat status;
    ASSERT_EQ(stat(path("dir") + "///", status), 0);
    EXPECT_EQ(status.kind, UT_FileStat::KIND_DIRECTORY);
    // The separators are removed before the runtime sees the path, so a file with a '/' works.
    ASSERT_EQ(stat(path("plain.txt") + "/", status), 0);
    // The 5 bytes of "hello" show that the file itself was reached; the system's own stat refuses
    // a regular file named with a trailing '/'.
    EXPECT_EQ(status.size, 5);
    // A path of separators only names the root.
    for (const char* root : {"/", "///"})
    {
        UT_FileStat rootStatus;
        ASSERT_EQ(UTstatPath(root, &rootStatus), 0) << root;
        EXPECT_EQ(rootStatus.kind, UT_FileStat::KIND_DIRECTORY) << root;
    }

    // "Q:" is taken as "Q:/", and "Q:/" keeps its separator: a folder named Q: works, a file
    // named Q: does not.
    myFolder.makeFolder("drives");
    myFolder.makeFolder("drives/Q:");
    myFolder.writeFile("drives/R:", "not a folder");
    // "Q:" and "R:" are relative names, looked up in the current directory, so "drives" has to be
    // that directory for the checks below.
    support::CurrentDirectory here(path("drives"));
    UT_FileStat drive;
    ASSERT_EQ(UTstatPath("Q:", &drive), 0);
    EXPECT_EQ(drive.kind, UT_FileStat::KIND_DIRECTORY);
    ASSERT_EQ(UTstatPath("Q:/", &drive), 0);
    EXPECT_EQ(drive.kind, UT_FileStat::KIND_DIRECTORY);
    errno = 0;
    // The name becomes "R:/", and a kept separator demands a folder, so the system answers
    // ENOTDIR. With "plain.txt/" the separator is dropped and the call succeeds.
    EXPECT_EQ(UTstatPath("R:", &drive), -1);
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_EQ(UTstatPath("R:/", &drive), -1);
    EXPECT_EQ(errno, ENOTDIR);
}

TEST_F(UT_FileStatTest, NullAndEmptyGiveTwoAndLeaveTheRecord)
{
    UT_FileStat status;
    // 42 is a marker: finding it again after the calls shows that none of them wrote to the
    // record.
    status.size = 42;
    // The result 2 means an unusable argument, apart from -1, which goes with a system failure and
    // its errno.
    EXPECT_EQ(UTstatPath(nullptr, &status), 2);
    EXPECT_EQ(UTstatPath("", &status), 2);
    EXPECT_EQ(UTstatPath(path("plain.txt").c_str(), nullptr), 2);
    EXPECT_EQ(status.size, 42);
    // The test never sets this field, so 0777 is the value a new record starts with.
    EXPECT_EQ(status.permissions, 0777);
    EXPECT_EQ(UTstatFileNumber(0, nullptr), 2);
}

TEST_F(UT_FileStatTest, FailuresSetErrno)
{
    UT_FileStat status;
    const struct
    {
        // The row owns its string, since path() returns a temporary; a plain pointer into it would
        // dangle once the table is built.
        std::string path;
        int error;
    } cases[] = {
        {path("missing"), ENOENT},
        {path("dangling"), ENOENT},
        {path("plain.txt") + "/x", ENOTDIR},
    };
    for (const auto& c : cases)
    {
        // Two rows in succession expect ENOENT, so without the reset the second could pass on the
        // value left by the first.
        errno = 0;
        EXPECT_EQ(stat(c.path, status), -1) << c.path;
        EXPECT_EQ(errno, c.error) << c.path;
    }

    errno = 0;
    EXPECT_EQ(UTstatFileNumber(-1, &status), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST_F(UT_FileStatTest, UnreadableFolders)
{
    myFolder.makeFolder("locked");
    myFolder.writeFile("locked/inside", "x");
    // The permissions go only after the file inside is written; an ordinary user could not create
    // it afterwards.
    ASSERT_EQ(chmod(path("locked").c_str(), 0), 0);
    // The other user must be able to pass through the root folder, or the lookup of "locked"
    // itself could fail with EACCES.
    ASSERT_EQ(chmod(myFolder.root().c_str(), 0755), 0);
    const std::string inside = path("locked/inside");
    const std::string locked = path("locked");
    expectAsUnprivilegedUser(
        [&]
        {
            UT_FileStat status;
            errno = 0;
            const bool statFails = UTstatPath(inside.c_str(), &status) == -1 && errno == EACCES;
            // Reading a folder's status needs search permission on its parent only, so "locked" is
            // still seen, with permissions 0, though nothing inside it can be reached.
            const bool folderSeen = UTstatPath(locked.c_str(), &status) == 0 &&
                                    status.kind == UT_FileStat::KIND_DIRECTORY &&
                                    status.permissions == 0;
            // The first check leaves EACCES behind, so errno is cleared to make this one prove its
            // own failure.
            errno = 0;
            const bool noAttributes = UTgetFileAttributes(inside.c_str()) ==
                                          UT_INVALID_FILE_ATTRIBUTES &&
                                      errno == EACCES;
            // A file that is there but cannot be reached counts as not existing.
            return statFails && folderSeen && noAttributes && !UTfileExists(inside.c_str());
        });
}

TEST_F(UT_FileStatTest, StatusOfADescriptor)
{
    const int fd = open(path("tool").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    UT_FileStat status;
    EXPECT_EQ(UTstatFileNumber(fd, &status), 0);
    EXPECT_EQ(status.kind, UT_FileStat::KIND_EXECUTABLE);
    EXPECT_EQ(status.size, 10);
    EXPECT_EQ(status.permissions, 0755);
    close(fd);

    // No name, so no shortcut.
    const int shortcut = open(path("Link.LNK").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(shortcut, 0);
    EXPECT_EQ(UTstatFileNumber(shortcut, &status), 0);
    // The same file is a shortcut when asked by path; a descriptor leaves only the mode to judge
    // by, and 0644 has no execute bit.
    EXPECT_EQ(status.kind, UT_FileStat::KIND_REGULAR);
    close(shortcut);
}

TEST_F(UT_FileStatTest, Attributes)
{
    const struct
    {
        const char* name;
        // Compared as a whole value, so an extra bit fails the row. NORMAL stands alone: "toFile"
        // has only the link mark, while "toDir" adds the directory bit of its target. "dangling"
        // has attributes although its status fails with ENOENT, and "dir/.." is not hidden despite
        // its dots.
        uint32_t attributes;
    } cases[] = {
        {"plain.txt", UT_FILE_ATTRIBUTE_NORMAL},
        {"tool", UT_FILE_ATTRIBUTE_NORMAL},
        {"readonly", UT_FILE_ATTRIBUTE_READONLY},
        {".hidden", UT_FILE_ATTRIBUTE_HIDDEN},
        {"dir", UT_FILE_ATTRIBUTE_DIRECTORY},
        {"dir/", UT_FILE_ATTRIBUTE_DIRECTORY},
        {"toDir", UT_FILE_ATTRIBUTE_REPARSE_POINT | UT_FILE_ATTRIBUTE_DIRECTORY},
        {"toFile", UT_FILE_ATTRIBUTE_REPARSE_POINT},
        {"dangling", UT_FILE_ATTRIBUTE_REPARSE_POINT},
        {"dir/..", UT_FILE_ATTRIBUTE_DIRECTORY},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UTgetFileAttributes(path(c.name).c_str()), c.attributes) << c.name;

    errno = 0;
    EXPECT_EQ(UTgetFileAttributes(path("missing").c_str()), UT_INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(errno, ENOENT);
    // The empty path is refused here, whereas UTfileExists and UTisDirectory accept it.
    EXPECT_EQ(UTgetFileAttributes(""), UT_INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(UTgetFileAttributes(nullptr), UT_INVALID_FILE_ATTRIBUTES);
}

TEST_F(UT_FileStatTest, ExistsDirectoryAndRegularFile)
{
    const struct
    {
        const char* name;
        bool exists;
        bool directory;
        // True in these rows for whatever exists and is not a directory, which is why the dangling
        // link counts.
        bool regular;
    } cases[] = {
        {"plain.txt", true, false, true},
        {"dir", true, true, false},
        {"toDir", true, true, false},
        {"toFile", true, false, true},
        {"dangling", true, false, true}, // the link itself is there
        {"missing", false, false, false},
    };
    for (const auto& c : cases)
    {
        const std::string full = path(c.name);
        EXPECT_EQ(UTfileExists(full.c_str()), c.exists) << c.name;
        EXPECT_EQ(UTisDirectory(full.c_str()), c.directory) << c.name;
        EXPECT_EQ(UTisRegularFile(full.c_str()), c.regular) << c.name;
    }

    // An empty path answers for "/".
    EXPECT_TRUE(UTfileExists(""));
    EXPECT_TRUE(UTisDirectory(""));
    EXPECT_TRUE(UTisDirectory(nullptr));
    EXPECT_FALSE(UTisRegularFile(""));
    EXPECT_FALSE(UTisRegularFile(nullptr));
}

TEST_F(UT_FileStatTest, HiddenEntries)
{
    const std::string folder = myFolder.root();
    EXPECT_FALSE(UTisHiddenEntry(folder.c_str(), nullptr));
    EXPECT_FALSE(UTisHiddenEntry(folder.c_str(), ""));
    EXPECT_TRUE(UTisHiddenEntry(folder.c_str(), ".hidden"));
    EXPECT_TRUE(UTisHiddenEntry(folder.c_str(), ".not-there")); // decided by the name alone
    EXPECT_FALSE(UTisHiddenEntry(folder.c_str(), "plain.txt"));
    EXPECT_FALSE(UTisHiddenEntry(folder.c_str(), "missing"));

    myFolder.writeFile("dir/.inner", "");
    // The entry begins with 'd', yet it is hidden: the dot that counts is the one after the last
    // separator.
    EXPECT_TRUE(UTisHiddenEntry(folder.c_str(), "dir/.inner"));
    EXPECT_FALSE(UTisHiddenEntry(nullptr, "tmp"));
}
} // namespace
