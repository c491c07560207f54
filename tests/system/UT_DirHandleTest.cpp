// Tests of directory streams on a real temporary folder: ".." first and "." never, listing
// through a link to a folder, the end of a listing, failures with errno, and the status of
// entries (kinds by name, links to folders, dangling links, entries that went away).

#include <UT/UT_DirHandle.h>

#include "TestFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>
#include <vector>

namespace
{
/// Every name of a listing, in order.
std::vector<std::string> listNames(const std::string& folder)
{
    std::vector<std::string> names;
    UT_DirHandle* dir = UTopenDirectory(folder.c_str());
    // A failed open is recorded but does not stop the helper: reading a null handle gives null, so
    // the loop ends at once and the caller gets an empty list.
    EXPECT_NE(dir, nullptr) << folder;
    while (UT_DirEntry* entry = UTreadDirectory(dir))
        names.emplace_back(entry->d_name);
    UTcloseDirectory(dir);
    return names;
}

// Each test starts with a new folder whose nine names, ".." included, cover the kinds that the
// status test tells apart. "missing" must not be created here: the dangling link and an ENOENT
// case rely on its absence.
class UT_DirHandleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        myFolder.writeFile("a.txt", "12345");
        myFolder.writeFile("tool", "", 0755);
        myFolder.writeFile("Setup.EXE", "");
        myFolder.writeFile("Link.lnk", "");
        myFolder.makeFolder("sub");
        myFolder.writeFile("sub/inner", "x");
        // A folder with a batch file's name, so that the extension and the folder kind compete for
        // one entry.
        myFolder.makeFolder("build.bat");
        myFolder.makeLink("sub", "toSub");
        myFolder.makeLink("missing", "dangling");
    }

    TestFolder myFolder;
};

TEST_F(UT_DirHandleTest, ParentFirstAndDotNever)
{
    const std::vector<std::string> names = listNames(myFolder.root());
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "..");
    const std::set<std::string> rest(names.begin() + 1, names.end());
    // The set drops repeated names, so the sizes agree only without duplicates: nine names leave
    // eight after "..", and a repeated one would make the set smaller than that count.
    EXPECT_EQ(rest.size(), names.size() - 1) << "no entry twice";
    EXPECT_EQ(rest, (std::set<std::string>{"a.txt", "tool", "Setup.EXE", "Link.lnk", "sub",
                                           "build.bat", "toSub", "dangling"}));

    myFolder.makeFolder("empty");
    EXPECT_EQ(listNames(myFolder.path("empty")), std::vector<std::string>{".."});
}

TEST_F(UT_DirHandleTest, ListsAFolderThroughALink)
{
    EXPECT_EQ(listNames(myFolder.path("toSub")), (std::vector<std::string>{"..", "inner"}));
    EXPECT_EQ(listNames(myFolder.path("toSub") + "/"), (std::vector<std::string>{"..", "inner"}));
}

TEST_F(UT_DirHandleTest, EndOfListingStays)
{
    UT_DirHandle* dir = UTopenDirectory(myFolder.path("sub").c_str());
    ASSERT_NE(dir, nullptr);
    // The first read takes ".." and the second "inner". Both later reads must give null, so the
    // end is a lasting state and not a one-time signal.
    EXPECT_NE(UTreadDirectory(dir), nullptr);
    UT_DirEntry* inner = UTreadDirectory(dir);
    ASSERT_NE(inner, nullptr);
    EXPECT_STREQ(inner->d_name, "inner");
    EXPECT_EQ(UTreadDirectory(dir), nullptr);
    EXPECT_EQ(UTreadDirectory(dir), nullptr);
    UTcloseDirectory(dir);
}

TEST_F(UT_DirHandleTest, EmptyAndNullPathsListTheRoot)
{
    // The cast gives both elements the type const char*, without which the type of the list could
    // not be deduced. Only the first name is checked because the rest depends on the machine.
    for (const char* root : {"", static_cast<const char*>(nullptr)})
    {
        UT_DirHandle* dir = UTopenDirectory(root);
        ASSERT_NE(dir, nullptr);
        UT_DirEntry* first = UTreadDirectory(dir);
        ASSERT_NE(first, nullptr);
        EXPECT_STREQ(first->d_name, "..");
        UTcloseDirectory(dir);
    }
}

TEST_F(UT_DirHandleTest, OpenFailuresSetErrno)
{
    const struct
    {
        std::string path;
        int error;
    } cases[] = {
        {myFolder.path("missing"), ENOENT},
        {myFolder.path("dangling"), ENOENT},
        {myFolder.path("a.txt"), ENOTDIR},
    };
    for (const auto& c : cases)
    {
        // Cleared for each case so that a value left by an earlier one cannot pass for this one's;
        // two neighbouring rows expect the same ENOENT.
        errno = 0;
        EXPECT_EQ(UTopenDirectory(c.path.c_str()), nullptr) << c.path;
        EXPECT_EQ(errno, c.error) << c.path;
    }

    // A null handle is harmless everywhere.
    EXPECT_EQ(UTreadDirectory(nullptr), nullptr);
    UTcloseDirectory(nullptr);
    UT_FileStat status;
    errno = 0;
    EXPECT_EQ(UTstatDirectoryEntry(nullptr, "x", &status), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(UT_DirHandleTest, UnreadableFolder)
{
    myFolder.makeFolder("locked", 0);
    // The other user must be able to pass through the root folder, or EACCES could come from there
    // and not from the locked folder.
    ASSERT_EQ(chmod(myFolder.root().c_str(), 0755), 0);
    const std::string locked = myFolder.path("locked");
    expectAsUnprivilegedUser(
        [&]
        {
            errno = 0;
            return UTopenDirectory(locked.c_str()) == nullptr && errno == EACCES;
        });
}

TEST_F(UT_DirHandleTest, StatusOfEntries)
{
    myFolder.setTimes("a.txt", 1000000000, 1100000000);
    const struct
    {
        const char* name;
        int32_t kind;
    } expected[] = {
        {"..", UT_FileStat::KIND_DIRECTORY},
        {"a.txt", UT_FileStat::KIND_REGULAR},
        // Kinds come from the names, not from the execute bit.
        {"tool", UT_FileStat::KIND_REGULAR},
        {"Setup.EXE", UT_FileStat::KIND_EXECUTABLE},
        {"Link.lnk", UT_FileStat::KIND_SHORTCUT},
        {"sub", UT_FileStat::KIND_DIRECTORY},
        {"build.bat", UT_FileStat::KIND_EXECUTABLE}, // over the folder kind
        {"toSub", UT_FileStat::KIND_DIRECTORY},
        {"dangling", UT_FileStat::KIND_REGULAR},
    };

    UT_DirHandle* dir = UTopenDirectory(myFolder.root().c_str());
    ASSERT_NE(dir, nullptr);
    UT_FileStat status;
    errno = 0;
    // The file exists, yet the call fails: the status belongs to the entry read last, and a new
    // handle has none.
    EXPECT_EQ(UTstatDirectoryEntry(dir, myFolder.path("a.txt").c_str(), &status), -1)
        << "no entry has been read yet";
    EXPECT_EQ(errno, ENOENT);

    int seen = 0;
    while (UT_DirEntry* entry = UTreadDirectory(dir))
    {
        const std::string name = entry->d_name;
        const std::string full = myFolder.path(name);
        UT_FileStat entryStatus;
        entryStatus.permissions = 0123; // left as it is
        ASSERT_EQ(UTstatDirectoryEntry(dir, full.c_str(), &entryStatus), 0) << name;
        EXPECT_EQ(entryStatus.permissions, 0123) << name;
        for (const auto& e : expected)
        {
            if (name == e.name)
            {
                EXPECT_EQ(entryStatus.kind, e.kind) << name;
                ++seen;
            }
        }
        if (name == "a.txt")
        {
            EXPECT_EQ(entryStatus.size, 5);
            EXPECT_EQ(entryStatus.accessTime, 1000000000);
            EXPECT_EQ(entryStatus.modificationTime, 1100000000);
            // The system sets the change time itself and setTimes cannot choose it, so the test
            // asks only for a positive value.
            EXPECT_GT(entryStatus.changeTime, 0);

            // The path serves only the name: the drive and root rules, and its extension.
            UT_FileStat byName;
            // The current entry is still a.txt, a regular file, so the kinds below come from the
            // text passed in. "run.Cmd" shows that the case of an extension is ignored; in "a.b/c"
            // the dot belongs to the folder part, so the name has no extension.
            ASSERT_EQ(UTstatDirectoryEntry(dir, "C:", &byName), 0);
            EXPECT_EQ(byName.kind, UT_FileStat::KIND_DIRECTORY);
            ASSERT_EQ(UTstatDirectoryEntry(dir, "C:\\", &byName), 0);
            EXPECT_EQ(byName.kind, UT_FileStat::KIND_DIRECTORY);
            ASSERT_EQ(UTstatDirectoryEntry(dir, "/", &byName), 0);
            EXPECT_EQ(byName.kind, UT_FileStat::KIND_DIRECTORY);
            ASSERT_EQ(UTstatDirectoryEntry(dir, "x/run.Cmd", &byName), 0);
            EXPECT_EQ(byName.kind, UT_FileStat::KIND_EXECUTABLE);
            ASSERT_EQ(UTstatDirectoryEntry(dir, "a.b/c", &byName), 0);
            EXPECT_EQ(byName.kind, UT_FileStat::KIND_REGULAR);
            // A null status gives 2, a result distinct from 0 for success and -1 for failure.
            EXPECT_EQ(UTstatDirectoryEntry(dir, "a.txt", nullptr), 2);
        }
    }
    // Nine rows must give nine matches; a name that was not listed, or was listed twice, would
    // change the count.
    EXPECT_EQ(seen, static_cast<int>(std::size(expected)));

    errno = 0;
    EXPECT_EQ(UTstatDirectoryEntry(dir, "x", &status), -1) << "the listing has ended";
    EXPECT_EQ(errno, ENOENT);
    UTcloseDirectory(dir);
}

TEST_F(UT_DirHandleTest, EntryThatWentAway)
{
    UT_DirHandle* dir = UTopenDirectory(myFolder.path("sub").c_str());
    ASSERT_NE(dir, nullptr);
    UTreadDirectory(dir);
    UT_DirEntry* inner = UTreadDirectory(dir);
    ASSERT_NE(inner, nullptr);
    // Removed after it was read but before its status is asked for, which shows that the status is
    // taken at the call and not kept from the read.
    ASSERT_EQ(unlink(myFolder.path("sub/inner").c_str()), 0);
    UT_FileStat status;
    errno = 0;
    EXPECT_EQ(UTstatDirectoryEntry(dir, "inner", &status), -1);
    EXPECT_EQ(errno, ENOENT);
    UTcloseDirectory(dir);
}
} // namespace
