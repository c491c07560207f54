// Tests of path classification and rewriting: the root-prefix rules (drives, "//", "op:",
// "file:" and registered prefixes), absolute and root tests, normalising, making paths absolute
// and relative, the current directory and cutting components.

#include <UT/UT_MutableString.h>
#include <UT/UT_PathUtil.h>
#include <UT/UT_StringHolder.h>
#include <UT/UT_TextBuffer.h>

#include "../support/ProcessState.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace
{
std::string currentDirectory()
{
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof(buffer)) ? buffer : "";
}

/// Registers a prefix for one test and removes it again.
class RegisteredPrefix
{
public:
    explicit RegisteredPrefix(const char* prefix) : myPrefix(prefix) { EXPECT_TRUE(UTaddPathPrefix(prefix)); }
    ~RegisteredPrefix() { EXPECT_TRUE(UTremovePathPrefix(myPrefix)); }

private:
    const char* myPrefix;
};

TEST(UT_PathUtil, RootPrefixLength)
{
    const struct
    {
        const char* path;
        int length;
    } cases[] = {
        {nullptr, 0},     {"", 0},           {"x", 0},      {"/x", 0},       {"./x", 0},
        {"op:", 3},       {"op:x", 3},       {"op:/x", 3},  {"file:", 5},    {"file:/x", 5},
        {"file:C", 5},    {"file:C:", 7},    {"file:C:/x", 7},
        {"C:", 2},        {"x:", 2},         {"a:b", 2},    {"::", 2},
        {"//", 1},        {"//host/x", 1},   {"\\\\host", 1}, {"/\\x", 0},   {"\\x", 0},
        {"OP:x", 0},      {"FILE:x", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UTpathRootPrefixLength(c.path), c.length) << (c.path ? c.path : "(null)");
}

TEST(UT_PathUtil, RegisteredPrefixesCountAsRoots)
{
    EXPECT_EQ(UTpathRootPrefixLength("proj:/a"), 0);
    {
        RegisteredPrefix empty("");
        RegisteredPrefix project("proj:");
        EXPECT_EQ(UTpathRootPrefixLength("proj:/a"), 5);
        EXPECT_EQ(UTpathRootPrefixLength("PROJ:/a"), 0); // prefixes compare case-sensitively
        EXPECT_EQ(UTpathRootPrefixLength("other"), 0);
        EXPECT_TRUE(UTisAbsolutePath("proj:/a"));
        EXPECT_TRUE(UTisAbsolutePath("proj:"));
        EXPECT_FALSE(UTisAbsolutePath("proj:a"));

        // A registered prefix is never joined to a base.
        UT_MutableString path("proj:a", true);
        UTmakeAbsolutePath(path, "/base");
        EXPECT_STREQ(path.buffer(), "proj:a");
    }
    {
        // The drive rule comes first.
        RegisteredPrefix drive("x:yz");
        EXPECT_EQ(UTpathRootPrefixLength("x:yz/a"), 2);
    }
    EXPECT_EQ(UTpathRootPrefixLength("proj:/a"), 0);
}

TEST(UT_PathUtil, PrefixesAreRegisteredOnceAndKeepTheirOrder)
{
    // Ours among whatever the process registered before.
    const auto ours = []
    {
        std::string list;
        for (const UT_StringHolder& prefix : UTpathPrefixList())
            if (std::strncmp(prefix.c_str(), "qreg", 4) == 0)
                list += std::string(list.empty() ? "" : " ") + prefix.c_str();
        return list;
    };
    // Enough to outgrow the first tables, then one taken out of the middle and one of the end.
    std::string all;
    for (int i = 0; i < 20; ++i)
    {
        const std::string prefix = "qreg" + std::to_string(i) + ":";
        EXPECT_TRUE(UTaddPathPrefix(prefix.c_str()));
        all += (i ? " " : "") + prefix;
    }
    EXPECT_FALSE(UTaddPathPrefix("qreg3:"));
    EXPECT_EQ(ours(), all);

    EXPECT_TRUE(UTremovePathPrefix("qreg4:"));
    EXPECT_TRUE(UTremovePathPrefix("qreg19:"));
    EXPECT_FALSE(UTremovePathPrefix("qreg4:"));
    EXPECT_FALSE(UTremovePathPrefix("qreg"));
    EXPECT_EQ(ours(), "qreg0: qreg1: qreg2: qreg3: qreg5: qreg6: qreg7: qreg8: qreg9: qreg10: qreg11: "
                      "qreg12: qreg13: qreg14: qreg15: qreg16: qreg17: qreg18:");
    EXPECT_EQ(UTpathRootPrefixLength("qreg4:/a"), 0);
    EXPECT_EQ(UTpathRootPrefixLength("qreg18:/a"), 7);
    EXPECT_TRUE(UTaddPathPrefix("qreg4:"));
    EXPECT_EQ(UTpathRootPrefixLength("qreg4:/a"), 6);

    for (int i = 0; i < 19; ++i)
        EXPECT_TRUE(UTremovePathPrefix(("qreg" + std::to_string(i) + ":").c_str())) << i;
    EXPECT_EQ(ours(), "");
}

TEST(UT_PathUtil, Classification)
{
    const struct
    {
        const char* path;
        bool explicitPath;
        bool dotRelative;
        bool absolute;
        bool root;
    } cases[] = {
        // path           explicit dot   absolute root
        {nullptr,         false, false, false, false},
        {"",              false, false, false, false},
        {"x",             false, false, false, false},
        {".hidden",       false, false, false, false},
        {"..x",           false, false, false, false},
        {"./hidden",      true,  true,  false, false},
        {"../x",          true,  true,  false, false},
        {"/",             true,  true,  true,  true},
        {"/x",            true,  true,  true,  false},
        {"//",            true,  true,  true,  true},
        {"///",           true,  true,  true,  true},
        {"//host",        true,  true,  true,  false},
        {"//host/x",      true,  true,  true,  false},
        {"\\\\",          true,  false, true,  true},
        {"\\\\host",      true,  false, true,  false},
        {"\\x",           false, false, false, false},
        {"C:",            true,  false, true,  true},
        {"C:/",           true,  false, true,  true},
        {"C://",          true,  false, true,  true},
        {"C:\\",          true,  false, true,  true},
        {"C:/x",          true,  false, true,  false},
        {"C:\\x",         true,  false, true,  false},
        {"C:x",           true,  false, false, false},
        {"op:",           false, false, true,  true},
        {"op:/",          false, false, true,  true},
        {"op:/x",         false, false, true,  false},
        {"op:x",          false, false, false, false},
        {"op:\\x",        false, false, false, false},
        {"file:",         false, false, true,  true},
        {"file:C:",       false, false, true,  true},
        {"file:C:/x",     false, false, true,  false},
        {"file:x",        false, false, false, false},
    };
    for (const auto& c : cases)
    {
        const char* name = c.path ? c.path : "(null)";
        EXPECT_EQ(UTisExplicitPath(c.path), c.explicitPath) << name;
        EXPECT_EQ(UTisDotRelativePath(c.path), c.dotRelative) << name;
        EXPECT_EQ(UTisAbsolutePath(c.path), c.absolute) << name;
        EXPECT_EQ(UTisRootPath(c.path), c.root) << name;
    }
}

TEST(UT_PathUtil, NormalizePath)
{
    const struct
    {
        const char* input;
        const char* output;
    } cases[] = {
        {"a/b/../c", "a/c"},
        {"a/./b//c/", "a/b/c"},
        {"./x/../..", "../"},
        {"./..", "../"},
        {"./../x", "../x"},
        {"../../x", "../../x"},
        {"//host/share/../x", "//host/x"},
        {"\\\\host\\share\\a\\..\\b", "//host/share/b"},
        {"a/..", "a/.."},
        {"a/../b", "a/../b"},
        {"a/b/../../..", "a/../.."},
        {"/a/b/..", "/a"},
        {"/a/../..", "/.."},
        {"/./a/", "/a"},
        {"/", "/"},
        {"a//b", "a//b"}, // the head keeps its whole run of separators
        {"x/", "x/"},
        {"x", "x"},
        {".", "."},
        {"", ""},
        {"C:\\dir\\.\\file", "C:/dir/file"},
    };
    for (const auto& c : cases)
    {
        UT_MutableString path(c.input);
        UTnormalizePath(path);
        EXPECT_STREQ(path.buffer(), c.output) << c.input;
        EXPECT_FALSE(path.isBorrowed()) << c.input;
    }

    UT_MutableString null;
    UTnormalizePath(null);
    EXPECT_STREQ(null.buffer(), "");

    UT_StringHolder holder("a/./b/../c");
    UTnormalizePathHolder(holder);
    EXPECT_TRUE(holder == UT_StringHandle("a/c"));
    ASSERT_NE(holder.rep(), nullptr);
    EXPECT_EQ(holder.rep()->kind(), UT_StringHolderRep::KIND_MALLOC);
    UT_StringHolder empty;
    UTnormalizePathHolder(empty);
    EXPECT_EQ(empty.length(), 0);
}

TEST(UT_PathUtil, MakeAbsolutePathAgainstABase)
{
    const struct
    {
        const char* path;
        const char* base;
        const char* result;
    } cases[] = {
        {"docs/a.txt", "C:/work", "C:/work/docs/a.txt"},
        {"C:foo", "C:/x", "C:/x/foo"},
        {"C:foo", "D:/x", "C:foo"},
        {"file:x.txt", "C:/dir", "file:C:/dir/x.txt"},
        {"file:x.txt", "/dir", "file:/dir/x.txt"},
        {"x", "/a/", "/a/x"},
        {"x/../y/./z", "/b", "/b/y/z"},
        {"../x", "/a/b", "/a/x"},
        {"x", "op:/d", "op:/d/x"},
        {"x", "C:\\dir", "C:/dir/x"},
        {"", "/a", ""},
        {"C:", "/a", "C:/"},
        {"/a/./b", "/c", "/a/./b"}, // absolute paths are not normalised
        {"../../../x", "/a", "/a/../../../x"}, // above the root: the joined text is kept
    };
    for (const auto& c : cases)
    {
        UT_MutableString path(c.path);
        UTmakeAbsolutePath(path, c.base);
        EXPECT_STREQ(path.c_str(), c.result) << c.path << " against " << c.base;

        UT_StringHolder holder(c.path);
        UTmakeAbsolutePath(holder, c.base);
        EXPECT_TRUE(holder == UT_StringHandle(c.result)) << c.path << " against " << c.base;
    }
}

TEST(UT_PathUtil, MakeAbsolutePathAgainstTheCurrentDirectory)
{
    const std::string cwd = currentDirectory();
    ASSERT_FALSE(cwd.empty());
    UT_MutableString path("sub/./file");
    UTmakeAbsolutePath(path);
    EXPECT_EQ(path.c_str(), (cwd == "/" ? "" : cwd) + "/sub/file");

    UT_MutableString empty("x");
    UTmakeAbsolutePath(empty, "");
    EXPECT_EQ(empty.c_str(), (cwd == "/" ? "" : cwd) + "/x");
}

TEST(UT_PathUtil, MakeRelativePath)
{
    const struct
    {
        const char* path;
        const char* base;
        const char* result;
    } cases[] = {
        {"/a/b/c", "/a/", "./b/c"},
        {"/a/b", "/a/b/", "."},
        {"/a/x", "/a/b/c/", "../../x"},
        {"/a/./b/../c", "/a/", "./c"},
        {"C:/a/x", "c:/a/b/", "../x"},
        {"C:\\a\\x", "C:/a/file", "./x"},
        {"D:/a", "C:/a/", "D:/a"},
        {"x/y", "/a/", "x/y"},        // relative paths stay
        {"/a/b", "rel/", "/a/b"},     // so does everything against a relative base
        {"/..", "/", "/.."},          // a path that cannot be normalised stays
    };
    for (const auto& c : cases)
    {
        UT_MutableString path(c.path);
        UTmakeRelativePath(path, c.base);
        EXPECT_STREQ(path.c_str(), c.result) << c.path << " against " << c.base;

        UT_StringHolder holder(c.path);
        UTmakeRelativePath(holder, c.base);
        EXPECT_TRUE(holder == UT_StringHandle(c.result)) << c.path << " against " << c.base;
    }

    const std::string cwd = currentDirectory();
    ASSERT_FALSE(cwd.empty());
    UT_MutableString below((cwd + "/sub/x").c_str(), true);
    UTmakeRelativePath(below);
    EXPECT_STREQ(below.buffer(), "./sub/x");
    UT_MutableString here(cwd.c_str(), true);
    UTmakeRelativePath(here, "");
    EXPECT_STREQ(here.buffer(), ".");
}

// Without a current directory there is nothing to resolve against: relative paths stay relative
// (never joined to an empty base, which would put them under the root), and absolute ones are not
// made relative.
TEST(UT_PathUtil, RewritingWithoutACurrentDirectory)
{
    TestFolder folder;
    folder.makeFolder("gone");
    support::CurrentDirectory here(folder.path("gone"));
    ASSERT_EQ(rmdir(folder.path("gone").c_str()), 0);

    char buffer[PATH_MAX];
    EXPECT_EQ(UTgetCurrentDirectory(buffer, sizeof(buffer)), nullptr);
    EXPECT_EQ(UTgetCurrentDirectory(nullptr, 0), nullptr);

    UT_MutableString relative("docs/a.txt");
    UTmakeAbsolutePath(relative);
    EXPECT_STREQ(relative.c_str(), "docs/a.txt");
    UT_MutableString drive("C:");
    UTmakeAbsolutePath(drive);
    EXPECT_STREQ(drive.c_str(), "C:/"); // already absolute: only the bare drive rule applies
    UT_StringHolder holder("x/y");
    UTmakeAbsolutePath(holder);
    EXPECT_TRUE(holder == UT_StringHandle("x/y"));

    UT_MutableString absolute("/a/b");
    UTmakeRelativePath(absolute);
    EXPECT_STREQ(absolute.c_str(), "/a/b");
    // A base of the caller's needs no current directory.
    UTmakeAbsolutePath(relative, "/base");
    EXPECT_STREQ(relative.c_str(), "/base/docs/a.txt");
}

TEST(UT_PathUtil, CurrentDirectory)
{
    const std::string cwd = currentDirectory();
    char buffer[PATH_MAX];
    EXPECT_EQ(UTgetCurrentDirectory(buffer, sizeof(buffer)), buffer);
    EXPECT_EQ(std::string(buffer), cwd);

    EXPECT_EQ(UTgetCurrentDirectory(buffer, 0), nullptr);
    EXPECT_EQ(UTgetCurrentDirectory(buffer, -1), nullptr);
    // Too small: the text and its NUL must fit in size - 1 bytes.
    EXPECT_EQ(UTgetCurrentDirectory(buffer, static_cast<int>(cwd.size()) + 1), nullptr);
    EXPECT_EQ(UTgetCurrentDirectory(buffer, static_cast<int>(cwd.size()) + 2), buffer);

    char* block = UTgetCurrentDirectory(nullptr, 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(block), cwd);
    std::free(block);
}

TEST(UT_PathUtil, ShortPathOfAnExistingPathIsThePath)
{
    TestFolder folder;
    folder.writeFile("file.txt", "");
    const std::string file = folder.path("file.txt");
    UT_TextBuffer out;
    out.append("old", 3);
    EXPECT_TRUE(UTconvertToShortPath(out, file.c_str()));
    EXPECT_STREQ(out.c_str(), file.c_str());
    EXPECT_TRUE(UTconvertToShortPath(out, out.c_str())); // its own text
    EXPECT_STREQ(out.c_str(), file.c_str());

    const std::string absent = folder.path("missing");
    for (const char* missing : {absent.c_str(), "", static_cast<const char*>(nullptr)})
    {
        out.append("old", 3);
        EXPECT_FALSE(UTconvertToShortPath(out, missing));
        EXPECT_EQ(out.length(), 0);
    }
}

TEST(UT_PathUtil, StripPathComponents)
{
    const struct
    {
        const char* path;
        int count;
        const char* result;
    } cases[] = {
        {"a/b/c", 1, "a/b"}, {"a/b/", 1, "a/b"},  {"a/b/c", 2, "a"}, {"a/b/c", 3, ""},
        {"a/b/c", 9, ""},    {"a\\b/c", 2, "a"},  {"/a", 1, ""},     {"//a", 1, "/"},
        {"abc", 1, ""},      {"a/b", 0, "a/b"},   {"a/b", -1, "a/b"}, {"", 1, ""},
    };
    for (const auto& c : cases)
    {
        std::string text = c.path;
        UTstripPathComponents(text.data(), c.count);
        EXPECT_STREQ(text.c_str(), c.result) << c.path << " by " << c.count;
    }
    UTstripPathComponents(nullptr, 1);
}
} // namespace
